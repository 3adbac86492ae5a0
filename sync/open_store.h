#pragma once

// The store of a sync location: a folder, a WebDAV folder or an S3 bucket. `login` is the
// WebDAV password or the S3 secret key (a folder has none).

#include <expected>
#include <memory>

#include "base/secure.h"
#include "sync/http_client.h"
#include "sync/sync_location.h"
#include "sync/sync_store.h"

namespace korvane::sync {

std::expected<std::shared_ptr<SyncStore>, SyncFormatError> open_sync_store(const SyncLocation& location,
                                                                           const base::SecretString& login,
                                                                           HttpClientOptions options);

}  // namespace korvane::sync
