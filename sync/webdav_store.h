#pragma once

// The store in a folder of a WebDAV server (a NAS, a Nextcloud, any server that speaks
// WebDAV over HTTP or HTTPS), logged in by HTTP Basic on every request.
//
// Servers differ: some give every file an entity tag, some none ("t:" etags from the
// modification time and size), some honour conditions badly, some answer a write into a
// missing folder with 404, 409 or 412. So the store learns whether the server gives entity
// tags, compares "t:" etags itself before a write, makes missing folders on demand and
// checks after a write that the file is there.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/secure.h"
#include "sync/http_client.h"
#include "sync/sync_store.h"
#include "sync/webdav_reply.h"

namespace korvane::sync {

class WebDavStore final : public SyncStore {
 public:
  // `io` "not an address: " or "not a WebDAV address: " for a URL it cannot use.
  static std::expected<std::shared_ptr<WebDavStore>, SyncFormatError> open(std::string_view url, std::string username,
                                                                           const base::SecretString& password,
                                                                           HttpClientOptions options);

  std::expected<std::vector<ObjectInfo>, SyncFormatError> list(std::string folder) override;
  std::expected<ReadResult, SyncFormatError> read(std::string path, std::uint64_t limit) override;
  std::expected<std::string, SyncFormatError> write(std::string path, std::string bytes,
                                                    WriteCondition condition) override;
  std::expected<void, SyncFormatError> remove(std::string path) override;

  // The URL of a file or (with `folder`) a folder, each segment percent-encoded.
  std::expected<std::string, SyncFormatError> url_of(std::string_view path, bool folder) const;

  WebDavStore(std::string url, std::unique_ptr<HttpClient> client, base::SecretString authorization);

 private:
  friend struct WebDavStoreWatch;  // the tests' look at its base address (testing/)
  friend struct WebDavEtags;       // the tests read what the store learned (testing/)
  struct Listing {
    std::vector<DavEntry> entries;
    std::optional<std::uint64_t> server_date;
  };
  std::expected<HttpReply, SyncFormatError> send(HttpRequest request);
  std::expected<std::optional<Listing>, SyncFormatError> propfind(const std::string& url, const char* depth);
  void learn_etags(const Listing& listing);
  std::expected<std::optional<std::string>, SyncFormatError> current_etag(const std::string& url);
  std::expected<HttpReply, SyncFormatError> put(const std::string& url, const std::string& bytes,
                                                const WriteCondition& condition);
  std::expected<HttpReply, SyncFormatError> mkcol(const std::string& url);
  std::expected<void, SyncFormatError> make_folders(const std::string& url, int budget);
  std::expected<std::string, SyncFormatError> written_etag(const std::string& url, const HttpReply& reply);

  std::string url_;
  std::unique_ptr<HttpClient> client_;
  base::SecretString authorization_;
  std::atomic<std::uint8_t> etag_support_{0};
};

}  // namespace korvane::sync
