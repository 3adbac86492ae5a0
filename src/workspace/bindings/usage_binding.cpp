#include "workspace/bindings/usage_binding.h"

#include <utility>

#include "analytics/sender.h"
#include "hosts/data/host_data.h"
#include "host_store/store.h"
#include "workspace/services/connection_usage.h"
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
    events_.settings_changed(*settings::settings_snapshot(*workspace_.settings()), active,
                             [this] { return properties(); });
  });
  for (const auto& forward : workspace_.hosts()->data().forwards) {
    if (!forward.auto_start) continue;
    switch (forward.kind) {
      case hosts::ForwardKind::Local: events_.feature(analytics::UsageCounter::ForwardLocal); break;
      case hosts::ForwardKind::Remote: events_.feature(analytics::UsageCounter::ForwardRemote); break;
      case hosts::ForwardKind::Dynamic: events_.feature(analytics::UsageCounter::ForwardDynamic); break;
    }
  }
}

UsageBinding::~UsageBinding() {
  workspace_.settings()->unobserve(settings_watch_);
}

void UsageBinding::window_activated() {
  if (events_.sending()) events_.active(properties());
}

analytics::UsageProperties UsageBinding::properties() const {
  const auto updater = updater_of(workspace_);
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
  return std::make_unique<UsageBinding>(
      workspace, analytics::start_analytics_thread(std::move(*config), settings->analytics.enabled));
}

UsageEvents* usage_of(const Workspace& workspace) {
  auto* binding = workspace.service<UsageBinding>();
  return binding ? &binding->events() : nullptr;
}

void count_usage(const Workspace& workspace, analytics::UsageCounter counter) {
  if (UsageEvents* usage = usage_of(workspace)) usage->feature(counter);
}

void count_connection_usage(const Workspace& workspace, hosts::Id host, bool sftp) {
  UsageEvents* const usage = usage_of(workspace);
  if (!usage || !usage->sending() || !workspace.hosts()) return;
  for (const auto counter : connection_usage_features(workspace.hosts()->data(), host, sftp)) usage->feature(counter);
}

void count_usage(const Workspace& workspace, std::string_view name) {
  if (UsageEvents* usage = usage_of(workspace)) (void)usage->feature(name);
}

}  // namespace korvane::workspace
