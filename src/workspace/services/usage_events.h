#pragma once

// The workspace's end of the usage analytics: the window's usage row (bindings/usage_binding.h)
// holds the sender in a `UsageEvents`, through which the workspace and its features post
// their messages; it drops every one of them while the user has switched usage
// statistics off. Nothing identifying goes out: only feature names, a few settings' fixed
// values and bucketed record counts.

#include <functional>
#include <optional>
#include <string_view>

#include "analytics/usage.h"
#include "hosts/data/host_data.h"
#include "settings/settings.h"

namespace korvane::workspace {

class UsageEvents {
 public:
  UsageEvents() = default;
  UsageEvents(const UsageEvents&) = delete;
  UsageEvents& operator=(const UsageEvents&) = delete;

  // Takes the sender the usage row started; the settings as they are now give the
  // last-seen values that later settings changes are compared with.
  void install(analytics::AnalyticsHandle handle, const settings::AppSettings& now);
  // A sender is there and the user allows usage statistics.
  bool sending() const { return handle_ && handle_->enabled; }

  // The workspace was built: once per run.
  void started(const analytics::UsageProperties& props);
  // The main window became active.
  void active(const analytics::UsageProperties& props);
  // One use of a feature.
  void feature(analytics::UsageCounter counter);
  // By the counter's name; false for a name that is no counter.
  bool feature(std::string_view name);
  // After every settings change: the switch itself, terminal highlighting and the
  // external command line; `props` is asked for only when an activity event is due.
  void settings_changed(const settings::AppSettings& now, bool window_active,
                        const std::function<analytics::UsageProperties()>& props);

 private:
  void post(analytics::AnalyticsMessage message);

  std::optional<analytics::AnalyticsHandle> handle_;
  bool highlight_ = false;
  bool external_cli_ = false;
};

// `install` is "setup", "portable" or "other".
analytics::UsageProperties collect_usage_properties(const settings::AppSettings& settings, const hosts::HostData& hosts,
                                                    std::string_view install);

}  // namespace korvane::workspace
