/*
 * Ties the window's sync service to the settings and to the notices. Settings changes go into the
 * service through `tell_location`; the service's events come back and either write the settings or
 * raise a notice. The first sync round waits for two signals, the keychain's answer and the end of
 * the start-up, and `start_when_due` runs after each of them. The destructor takes back the three
 * registrations made in the constructor, since their callbacks hold `this`.
 */
#include "workspace/bindings/sync_binding.h"

#include <string>
#include <variant>

#include "app/actions/close_guard.h"
#include "build_info/build_info.h"
#include "sync_service/device_info.h"
#include "sync_service/hosts_worker.h"
#include "sync_service/runtime.h"
#include "workspace/bindings/sync_notices.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {
namespace {

void tell_location(sync_service::SyncService& service, const settings::SettingsStore& store) {
  const auto& kept = settings::settings_snapshot(store)->sync;
  service.update_sync_location(kept.location, kept.login_in_clear);
}

}  // namespace

SyncBinding::SyncBinding(Workspace& workspace)
    : workspace_(workspace),
      sync_(sync_service::SyncService::create(workspace.hosts(), sync_service::hosts_sync_worker(threads_.ui_runtime()),
                                              threads_.ui_runtime())) {
  agreements_ = sync_;
  sync_->set_quit([] { app::quit_application(); });
  const auto& settings = workspace_.settings();
  tell_location(*sync_, *settings);
  // The service's own location comes back this way too, and is equal: nothing happens.
  settings_watch_ = settings->observe([this] { tell_location(*sync_, *workspace_.settings()); });
  events_ = sync_->subscribe([this](const sync_service::SyncEvent& event) {
    if (const auto* changed = std::get_if<sync_service::event::LocationChanged>(&event)) {
      settings::update_settings(*workspace_.settings(), [&](settings::AppSettings& s) {
        s.sync.location = changed->location;
        s.sync.login_in_clear = changed->login_in_clear;
      });
    } else if (std::holds_alternative<sync_service::event::TurnedOff>(event)) {
      settings::update_settings(*workspace_.settings(), [](settings::AppSettings& s) {
        s.sync.location.reset();
        s.sync.login_in_clear.reset();
      });
    } else {
      // `std::get` throws when the event holds another alternative, so a new kind of event needs
      // its own branch before this one.
      show_sync_attention_notice(workspace_, std::get<sync_service::event::Attention>(event).attention);
      attention_noticed_ = true;
    }
  });
  status_watch_ = sync_->observe([this] { close_settled_notice(); });
}

// `sync_of` hands out shared pointers, so the service may outlive the binding; a callback left
// behind would then run on a destroyed object.
SyncBinding::~SyncBinding() {
  workspace_.settings()->unobserve(settings_watch_);
  sync_->unobserve(status_watch_);
  sync_->unsubscribe(events_);
}

void SyncBinding::close_settled_notice() {
  // The warning tells what sync waits for: once it waits for nothing (the password entered
  // from Settings, a new location, sync turned off), the warning is out of date.
  if (!attention_noticed_ || sync_->sync_status().attention) return;
  // Cleared before the dismissal, so later status changes return early until another attention is
  // noticed.
  attention_noticed_ = false;
  dismiss_sync_notice(workspace_);
}

void SyncBinding::keychain_settled() {
  keychain_settled_ = true;
  start_when_due();
}

void SyncBinding::start_up_ended() {
  start_up_ended_ = true;
  start_when_due();
}

// Whichever signal comes second gets through. With the keychain first, its call stops at the unset
// `start_up_ended_`, and the call from `start_up_ended` sets the context. The flags are never
// cleared, so a repeated signal would set a fresh context again.
void SyncBinding::start_when_due() {
  // The first round reads the sync's secrets: before the keychain answers it would fail.
  if (!keychain_settled_ || !start_up_ended_) return;
  const std::string version(build_info().version);
  sync_->set_sync_context(sync_service::new_sync_context("Korvane/" + version, sync_service::this_device_info()));
}

std::unique_ptr<WindowService> make_sync_binding(Workspace& workspace, const StartUpParts&) {
  return std::make_unique<SyncBinding>(workspace);
}

SyncBinding* sync_binding_of(const Workspace& workspace) {
  return workspace.service<SyncBinding>();
}

std::shared_ptr<sync_service::SyncService> sync_of(const Workspace& workspace) {
  const SyncBinding* binding = sync_binding_of(workspace);
  return binding ? binding->service() : nullptr;
}

std::shared_ptr<sync_service::SyncAgreements> sync_agreements_of(const Workspace& workspace) {
  const SyncBinding* binding = sync_binding_of(workspace);
  return binding ? binding->agreements() : nullptr;
}

}  // namespace korvane::workspace
