/*
 * Turns the window's life into usage events: the start, the auto-started forwards, changes of the
 * settings and activations. The properties are collected anew for each use, so they follow the
 * current settings, hosts and install kind. The events object belongs to the binding and is only
 * lent to the workspace, which must get it back before the binding goes.
 */
#include "workspace/bindings/usage_binding.h"

#include <utility>

#include "analytics/sender.h"
#include "hosts/data/host_data.h"
#include "host_store/store.h"
#include "update/qt/updater.h"
#include "workspace/bindings/updater_binding.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {

UsageBinding::UsageBinding(Workspace& workspace, analytics::AnalyticsHandle sender) : workspace_(workspace) {
  const auto settings = settings::settings_snapshot(*workspace_.settings());
  events_.install(std::move(sender), *settings);
  events_.started(properties());
  settings_watch_ = workspace_.settings()->observe([this] {
    const bool active = workspace_.window() && workspace_.window()->isActiveWindow();
    // The properties go in as a function, so they are collected only if the events object asks for
    // them. `active` is false when there is no window.
    events_.settings_changed(*settings::settings_snapshot(*workspace_.settings()), active,
                             [this] { return properties(); });
  });
  // Counts forwards and not kinds: two auto-started local forwards report `ForwardLocal` twice.
  for (const auto& forward : workspace_.hosts()->data().forwards) {
    if (!forward.auto_start) continue;
    switch (forward.kind) {
      case hosts::ForwardKind::Local: events_.feature(analytics::UsageCounter::ForwardLocal); break;
      case hosts::ForwardKind::Remote: events_.feature(analytics::UsageCounter::ForwardRemote); break;
      case hosts::ForwardKind::Dynamic: events_.feature(analytics::UsageCounter::ForwardDynamic); break;
    }
  }
  // Lent last, so that counts arriving through the workspace cannot come before the start event.
  workspace_.lend_usage_events(&events_);
}

UsageBinding::~UsageBinding() {
  // Withdraws the pointer only if it is still this binding's own; events lent by someone else
  // since then stay in place.
  if (workspace_.usage_events() == &events_) workspace_.lend_usage_events(nullptr);
  workspace_.settings()->unobserve(settings_watch_);
}

void UsageBinding::window_activated() {
  if (events_.sending()) events_.active(properties());
}

analytics::UsageProperties UsageBinding::properties() const {
  const auto updater = updater_of(workspace_);
  // The local `updater` holds a share while `build`, a plain pointer obtained from it, is in use.
  // Without an updater, `build` is null.
  const update::UpdaterBuild* build = updater ? updater->build() : nullptr;
  return collect_usage_properties(*settings::settings_snapshot(*workspace_.settings()), workspace_.hosts()->data(),
                                  update::install_kind_name(build));
}

std::unique_ptr<WindowService> make_usage_binding(Workspace& workspace, const StartUpParts& parts) {
  if (parts.start_folder.empty()) return nullptr;
  const auto settings = settings::settings_snapshot(*workspace.settings());
  auto config =
      analytics::create_analytics_config(parts.start_folder, settings->analytics.app_key, settings->analytics.endpoint);
  if (!config) return nullptr;
  // The binding is made even when analytics are disabled, so its settings observer is there if the
  // user turns them on later.
  return std::make_unique<UsageBinding>(
      workspace, analytics::start_analytics_thread(std::move(*config), settings->analytics.enabled));
}

}  // namespace korvane::workspace
