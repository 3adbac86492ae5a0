#pragma once

// The text of a `SyncError`: its catalog key with the values of its placeholders (what
// the settings page's status line carries), and the text itself in the current language.

#include <QString>

#include "sync_service/sync_status.h"
#include "sync_service/worker_seam.h"

namespace korvane::sync_service {

// The key and its placeholders; a keychain failure is its own text (or
// "secrets.unavailable") with no sentence around it.
StatusError status_error(const SyncError& error);
// The status line's keyed error in the current language.
QString status_error_text(const StatusError& error);
QString sync_error_text(const SyncError& error);
// The same for an S3 location: what the store says of its folder is said of the bucket.
QString bucket_error_text(const SyncError& error);

}  // namespace korvane::sync_service
