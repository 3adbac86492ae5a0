#pragma once

// The workspace's sync service over the hosts sync's worker: built with the window, told
// the settings' "sync" location at once and after every change of the settings, given
// this computer's context, which starts the first round, once the start-up has ended and
// the keychain has answered (before, sync looks unavailable); its events go back into the
// settings and into notices, and a notice goes once what it tells of is settled.

#include <cstdint>
#include <memory>

#include "settings/store.h"
#include "sync_service/agreements.h"
#include "sync_service/runtime.h"
#include "sync_service/service.h"
#include "workspace/shell/window_services.h"

namespace korvane::workspace {

class Workspace;

class SyncBinding final : public WindowService {
 public:
  explicit SyncBinding(Workspace& workspace);
  ~SyncBinding() override;

  const std::shared_ptr<sync_service::SyncService>& service() const { return sync_; }
  // A minute after the last round, coming back to the window syncs.
  void window_activated() override { sync_->sync_if_stale(); }
  void keychain_settled() override;
  void start_up_ended() override;

  // What the confirmations and the quit ask of the sync: the service itself.
  const std::shared_ptr<sync_service::SyncAgreements>& agreements() const { return agreements_; }

 private:
  friend struct SyncAgreementsStandIn;

  // This computer's sync context, once both have come.
  void start_when_due();
  // The attention's notice goes once the service no longer waits on it.
  void close_settled_notice();

  Workspace& workspace_;
  // Declared first so that it goes last: its threads stop when the binding goes, after the
  // service's parts are gone.
  sync_service::SyncThreads threads_;
  std::shared_ptr<sync_service::SyncService> sync_;
  std::shared_ptr<sync_service::SyncAgreements> agreements_;
  settings::SettingsStore::Subscription settings_watch_ = 0;
  std::uint64_t events_ = 0;
  std::uint64_t status_watch_ = 0;
  bool attention_noticed_ = false;
  bool keychain_settled_ = false;
  bool start_up_ended_ = false;
};

// The table's row: a binding over the hosts sync's worker on the UI's runtime.
std::unique_ptr<WindowService> make_sync_binding(Workspace& workspace, const StartUpParts& parts);

// The window's sync binding and its service; none before the window made it.
SyncBinding* sync_binding_of(const Workspace& workspace);
std::shared_ptr<sync_service::SyncService> sync_of(const Workspace& workspace);
std::shared_ptr<sync_service::SyncAgreements> sync_agreements_of(const Workspace& workspace);

}  // namespace korvane::workspace
