#pragma once

// The store in one bucket of an S3-compatible object storage, under an optional key prefix.
// Every request is signed (Signature Version 4) by the store itself; no SDK.
//
// - A RequestTimeTooSkewed answer teaches the store the server's clock once per request;
//   the offset stays for the store's life.
// - Writes are conditional by "if-none-match: *" and "if-match"; a service that answers
//   them with 501 (or 400 NotImplemented) is, for the rest of the store's life, written
//   after a HEAD check instead, which narrows the race but cannot close it.
// - A `Matches` write of an object that vanished is `changed`, as for every store.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/secure.h"
#include "sync/http_client.h"
#include "sync/s3_signing.h"
#include "sync/sync_location.h"
#include "sync/sync_store.h"

namespace korvane::sync {

class S3Store final : public SyncStore {
 public:
  // `io` "not an address: ", "not an S3 address: " or "not a bucket name: ".
  static std::expected<std::shared_ptr<S3Store>, SyncFormatError> open(const location::S3& location,
                                                                       const base::SecretString& secret_key,
                                                                       HttpClientOptions options);

  std::expected<std::vector<ObjectInfo>, SyncFormatError> list(std::string folder) override;
  std::expected<ReadResult, SyncFormatError> read(std::string path, std::uint64_t limit) override;
  std::expected<std::string, SyncFormatError> write(std::string path, std::string bytes,
                                                    WriteCondition condition) override;
  std::expected<void, SyncFormatError> remove(std::string path) override;

  struct Request {
    std::string method;
    std::optional<std::string> key;  // none for a bucket-level request
    QueryParams query;
    HttpHeaders headers;  // sent unsigned after the signed ones
    std::string body;
    std::uint64_t body_limit = kAnswerLimit;
  };
  // Signs and sends; a 403 is turned into its error here (after one clock-skew retry), every
  // other status is the caller's.
  std::expected<HttpReply, SyncFormatError> request(Request request);

  // The object key of a store path: the prefix, then the path without outer "/".
  std::expected<std::string, SyncFormatError> key_of(std::string_view path) const;
  const std::string& prefix() const { return prefix_; }
  bool conditional_writes_off() const { return conditional_writes_off_.load(std::memory_order_relaxed); }

  S3Store(S3Endpoint endpoint, std::string prefix, S3Credentials credentials, std::unique_ptr<HttpClient> client);

 private:
  friend struct S3StoreWatch;  // the tests' look at its clock offset and address (testing/)
  struct Head {
    bool there = false;
    std::string etag;
  };
  std::expected<Head, SyncFormatError> head(const std::string& key);
  std::expected<HttpReply, SyncFormatError> put(const std::string& key, const std::string& bytes,
                                                std::optional<std::pair<std::string, std::string>> header);
  std::expected<HttpReply, SyncFormatError> put_after_head(const std::string& key, const std::string& bytes,
                                                           const WriteCondition& condition);
  std::expected<HttpReply, SyncFormatError> conditional_put(const std::string& key, const std::string& bytes,
                                                            const WriteCondition& condition,
                                                            std::pair<std::string, std::string> header);

  S3Endpoint endpoint_;
  std::string prefix_;
  S3Credentials credentials_;
  std::unique_ptr<HttpClient> client_;
  std::atomic<std::int64_t> clock_offset_{0};
  std::atomic<bool> conditional_writes_off_{false};
};

// The etag of an S3 ETag value: "e:", a leading "W/" dropped, "%" and "~" escaped.
std::string s3_etag(std::string_view value);

}  // namespace korvane::sync
