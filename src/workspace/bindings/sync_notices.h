#pragma once

// The notices of what the sync service waits for, each with "Review…", which asks the
// review action of the window that showed it.

#include <QPointer>
#include <cstdint>
#include <functional>

#include "sync_service/sync_status.h"

class QWidget;

namespace korvane::workspace {

class Workspace;

inline constexpr char kSyncNoticeId[] = "sync-mass-delete";
// The sync notice's "Review…" button: the notice goes from the dispatcher's window,
// then the review question comes (dispatched from the workspace, which answers it).
std::function<void()> review_sync_notice_pressed(QPointer<QWidget> dispatcher);
// "This sync would delete N records. It waits for you to agree." with "Review…".
void show_mass_delete_notice(Workspace& workspace, std::uint64_t count);
// The notice of a new attention of the sync service, with "Review…".
void show_sync_attention_notice(Workspace& workspace, const sync_service::SyncAttention& attention);
// Takes the notice away, when it is still shown.
void dismiss_sync_notice(Workspace& workspace);

}  // namespace korvane::workspace
