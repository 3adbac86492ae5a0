#pragma once

// The workspace's sync service: built with the window when the bootstrap hands it the
// hosts sync's worker, told the settings' "sync" location at once and after every change
// of the settings, given this computer's context at the end of the start-up; its events
// go back into the settings and into notices.

#include <cstdint>
#include <memory>

#include "settings/store.h"
#include "sync_service/agreements.h"
#include "sync_service/service.h"
#include "workspace/shell/window_services.h"

namespace korvane::workspace {

class Workspace;

class SyncBinding final : public WindowService {
 public:
  SyncBinding(Workspace& workspace, std::shared_ptr<sync_service::SyncWorker> worker);
  ~SyncBinding() override;

  const std::shared_ptr<sync_service::SyncService>& service() const { return sync_; }
  // The end of the start-up: this computer's sync context, which starts the first round.
  void start();
  // A minute after the last round, coming back to the window syncs.
  void window_activated() override { sync_->sync_if_stale(); }

  // What the confirmations and the quit ask of the sync: the service itself, unless a
  // test puts its own in.
  std::shared_ptr<sync_service::SyncAgreements> agreements;

 private:
  Workspace& workspace_;
  std::shared_ptr<sync_service::SyncService> sync_;
  settings::SettingsStore::Subscription settings_watch_ = 0;
  std::uint64_t events_ = 0;
};

// The table's row: a binding when the window has a sync worker.
std::unique_ptr<WindowService> make_sync_binding(Workspace& workspace, const StartUpParts& parts);

// The window's sync binding and its service; none without a worker.
SyncBinding* sync_binding_of(const Workspace& workspace);
std::shared_ptr<sync_service::SyncService> sync_of(const Workspace& workspace);
std::shared_ptr<sync_service::SyncAgreements> sync_agreements_of(const Workspace& workspace);
// The end of the start-up (the keychain has answered): the sync's first round.
void start_sync(const Workspace& workspace);

}  // namespace korvane::workspace
