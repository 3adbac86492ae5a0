#pragma once

// What happens when the user confirms one of the workspace's questions. Each callback
// holds only the id it acts on and a handle of what it changes (the hosts store, the
// sync service, the workspace weakly), and does its work in one update of it; a
// callback whose dialog is cancelled is dropped unrun. Also the handlers that ask the
// forward, sync and quit questions.

#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "host_store/store.h"
#include "hosts/model/records.h"
#include "sync_service/agreements.h"
#include "sync_service/worker_seam.h"
#include "workspace/handlers/action_routes.h"

class QWidget;

namespace korvane::workspace {

class Workspace;

// The sync service's side of the questions.
using sync_service::SyncAgreements;
using sync_service::SyncQuestion;
using sync_service::SyncWaitsForMassDelete;
using sync_service::SyncWaitsForRejoin;

// --- the callbacks ---
std::function<void()> forward_delete_confirmed(std::shared_ptr<host::HostStore> store, hosts::Id forward_id);
std::function<void()> mass_delete_confirmed(std::weak_ptr<SyncAgreements> sync);
std::function<void()> rejoin_confirmed(std::weak_ptr<SyncAgreements> sync);
// Runs a pending sync round instead of quitting when there is one; quits otherwise,
// and at once when the workspace is gone.
std::function<void()> quit_confirmed(QPointer<Workspace> workspace);

// --- the questions ---
// Asks what the sync service waits for; nothing when it waits for nothing.
void review_sync(Workspace& workspace);
// The workspace's close guard: true when it asked and so took the quit over; false
// when the window may close now (nothing open, or the user asked not to be asked).
bool confirm_quit(Workspace& workspace);
// The live tabs a quit would close: remote and local terminals.
std::size_t open_session_tabs(const Workspace& workspace);

void add_confirmation_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
