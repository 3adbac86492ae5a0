#pragma once

// The usage analytics as a service beside the window: made once the start-up joined (after
// the updater was configured, whose install kind the properties name), it starts the sender
// on "analytics.json" of the data folder (none without a data folder or a usable analytics
// configuration), then, while sending is on, the start event and one feature event per
// auto-started forward ("forward_local", "forward_remote", "forward_dynamic") in the stored
// order. From then on it follows the settings' changes and sends the activity event when
// the window becomes active. It lends its events to the workspace, where the window's
// counts go (shell/usage_count.h).

#include <memory>

#include "analytics/usage.h"
#include "settings/store.h"
#include "workspace/services/usage_events.h"
#include "workspace/shell/window_services.h"

namespace korvane::workspace {

class Workspace;

class UsageBinding final : public WindowService {
 public:
  UsageBinding(Workspace& workspace, analytics::AnalyticsHandle sender);
  ~UsageBinding() override;
  UsageBinding(const UsageBinding&) = delete;
  UsageBinding& operator=(const UsageBinding&) = delete;

  // At most one activity event a day goes out.
  void window_activated() override;

 private:
  analytics::UsageProperties properties() const;

  Workspace& workspace_;
  UsageEvents events_;
  settings::SettingsStore::Subscription settings_watch_ = 0;
};

// The table's row.
std::unique_ptr<WindowService> make_usage_binding(Workspace& workspace, const StartUpParts& parts);

}  // namespace korvane::workspace
