/*
 * Opens the store that matches the kind of location. Only one branch runs, so options is moved
 * from at most once.
 */
#include "sync/open_store.h"

#include "sync/folder_store.h"
#include "sync/s3_store.h"
#include "sync/webdav_store.h"

namespace korvane::sync {

std::expected<std::shared_ptr<SyncStore>, SyncFormatError> open_sync_store(const SyncLocation& location,
                                                                           const base::SecretString& login,
                                                                           HttpClientOptions options) {
  if (const auto* folder = std::get_if<location::Folder>(&location)) {
    // A folder makes no use of the login and takes only the stop member of options.
    return std::make_shared<FolderStore>(folder->path, std::chrono::seconds(30), std::move(options.stop));
  }
  if (const auto* dav = std::get_if<location::WebDav>(&location)) {
    return WebDavStore::open(dav->url, dav->username, login, std::move(options));
  }
  // The kind left over; std::get would throw for any other.
  return S3Store::open(std::get<location::S3>(location), login, std::move(options));
}

}  // namespace korvane::sync
