#pragma once

// The workspace's end of the usage analytics. The bootstrap starts the sender once
// (start_usage_analytics); from then on the workspace and its features only post
// messages through `UsageEvents`, which drops every one of them while the workspace has
// no sender or the user has switched usage statistics off. Nothing identifying goes out:
// only feature names, a few settings' fixed values and bucketed record counts.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "analytics/usage.h"
#include "hosts/data/host_data.h"
#include "settings/settings.h"
#include "settings/store.h"

namespace korvane::workspace {

class Workspace;

class UsageEvents {
 public:
  UsageEvents() = default;
  UsageEvents(const UsageEvents&) = delete;
  UsageEvents& operator=(const UsageEvents&) = delete;
  ~UsageEvents();

  // Takes the sender the bootstrap started; the settings as they are now give the
  // last-seen values that later settings changes are compared with.
  void install(analytics::AnalyticsHandle handle, const settings::AppSettings& now);
  bool has_sender() const { return handle_.has_value(); }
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

  friend void start_usage_analytics(Workspace& workspace, const std::filesystem::path& data_dir);

  std::optional<analytics::AnalyticsHandle> handle_;
  std::weak_ptr<settings::SettingsStore> watched_;
  std::uint64_t settings_watch_ = 0;
  bool highlight_ = false;
  bool external_cli_ = false;
};

// `install` is "setup", "portable" or "other".
analytics::UsageProperties collect_usage_properties(const settings::AppSettings& settings, const hosts::HostData& hosts,
                                                    std::string_view install);

// The bootstrap's last steps: starts the analytics thread on "analytics.json" of the
// data folder (nothing when the program has no usable analytics configuration), hands
// the sender to the workspace, then, while sending is on, the start event and one
// feature event per auto-started forward ("forward_local", "forward_remote",
// "forward_dynamic") in the stored order. From then on the workspace follows the
// settings' changes and sends the activity event when its window becomes active.
void start_usage_analytics(Workspace& workspace, const std::filesystem::path& data_dir);

}  // namespace korvane::workspace
