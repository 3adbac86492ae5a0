// The workspace's sync service: built with the hosts store, told the settings' "sync"
// location at once and after every change of the settings, given this computer's context
// at the end of the start-up; its events go back into the settings and into notices.

#include "app/actions/close_guard.h"
#include "settings/store.h"
#include "sync_service/device_info.h"
#include "sync_service/service.h"
#include "build_info/build_info.h"
#include "workspace/handlers/confirmations.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {
namespace {

void tell_location(sync_service::SyncService& service, const settings::SettingsStore& store) {
  const auto& kept = settings::settings_snapshot(store)->sync;
  service.update_sync_location(kept.location, kept.login_in_clear);
}

}  // namespace

void Workspace::build_sync() {
  if (!parts_.sync_worker) return;
  sync_ = sync_service::SyncService::create(parts_.hosts, parts_.sync_worker, sync_service::ui_runtime());
  sync_service = sync_;
  sync_->set_quit([] { app::quit_application(); });
  tell_location(*sync_, *parts_.settings);
  // The service's own location comes back this way too, and is equal: nothing happens.
  sync_watch_ = parts_.settings->observe([this] { tell_location(*sync_, *parts_.settings); });
  sync_events_ = sync_->subscribe([this](const sync_service::SyncEvent& event) {
    if (const auto* changed = std::get_if<sync_service::event::LocationChanged>(&event)) {
      settings::update_settings(*parts_.settings, [&](settings::AppSettings& s) {
        s.sync.location = changed->location;
        s.sync.login_in_clear = changed->login_in_clear;
      });
    } else if (std::holds_alternative<sync_service::event::TurnedOff>(event)) {
      settings::update_settings(*parts_.settings, [](settings::AppSettings& s) {
        s.sync.location.reset();
        s.sync.login_in_clear.reset();
      });
    } else {
      show_sync_attention_notice(*this, std::get<sync_service::event::Attention>(event).attention);
    }
  });
}

void Workspace::start_sync() {
  if (!sync_) return;
  const std::string version(build_info().version);
  sync_->set_sync_context(sync_service::new_sync_context("Korvane/" + version, sync_service::this_device_info()));
}

void Workspace::end_sync() {
  if (!sync_) return;
  parts_.settings->unobserve(sync_watch_);
  sync_->unsubscribe(sync_events_);
}

}  // namespace korvane::workspace
