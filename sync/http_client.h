#pragma once

// The blocking HTTP client both remote stores send through: one libcurl handle per store,
// 10 s to connect, 30 s a request, no redirects (a 3xx reply is handed back as it is), no
// "Expect: 100-continue" pause. A reply's body is kept up to its limit and one byte more,
// so an endless answer cannot fill memory.
//
// - No reply at all (no connection, TLS refused, time limit) is a `SyncFormatError` made
//   by `transport_failure`: `timeout`, `certificate` or `unavailable` with the whole text.
// - The Authorization value lives in a wiped buffer, and the copy handed to libcurl is
//   wiped after the exchange. Nothing is ever logged (no VERBOSE).
// - A stop flag, when set (at quit), ends the request within a second.
//
// One request at a time goes through a client; other threads wait their turn.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/secure.h"
#include "sync/http_date.h"
#include "sync/sync_error.h"

typedef void CURL;

namespace korvane::sync {

// What a store's HTTP client is built with.
struct HttpClientOptions {
  std::string user_agent;
  // Certificates to trust instead of the system's (a test's own authority).
  std::optional<std::string> ca_file;
  // Set at quit; every blocking call of the client ends within a second after.
  std::shared_ptr<const std::atomic<bool>> stop;
};

// The limit of error replies, listings and multistatus answers.
inline constexpr std::uint64_t kAnswerLimit = 8u << 20;

struct HttpRequest {
  std::string method;  // GET, HEAD, PUT, DELETE, PROPFIND, MKCOL
  std::string url;
  HttpHeaders headers;  // sent in this order
  std::string body;
  bool send_body = false;  // a PUT sends one even when it is empty
  base::SecretString authorization;
  // How much of a success reply's body is kept (one byte more shows it is too long); a
  // reply that announces a longer body is cut off before it is read.
  std::uint64_t body_limit = kAnswerLimit;
};

struct HttpReply {
  long status = 0;
  HttpHeaders headers;
  std::string body;
  // The body's read failed (`unavailable`) or was cut at its limit (`too_large`).
  std::optional<SyncFormatError> body_fault;

  // The first header of that name (any case), as received.
  std::optional<std::string_view> header(std::string_view name) const;
};

// The reply's body, or `too_large` when it is longer than `limit`, or the read's failure.
std::expected<std::string, SyncFormatError> read_limited_body(HttpReply reply, std::uint64_t limit);

// A header's value for a store to use: visible ASCII (a tab allowed), trimmed, not empty.
std::optional<std::string_view> usable_header(const HttpReply& reply, std::string_view name);
// An unsigned decimal header value ("+" allowed), such as a content length.
std::optional<std::uint64_t> header_number(const HttpReply& reply, std::string_view name);

// An unsigned decimal number (a leading "+" allowed when `plus`); none past 64 bits.
std::optional<std::uint64_t> parse_decimal(std::string_view text, bool plus);
// What a status means alike to both HTTP stores: 401 and 403 `unauthorized`, 404
// `not_found`, 408 and 504 `timeout`, 412 `changed`; none for the others.
std::optional<SyncErrorCase> status_case(long status);

// The text of the standard reason phrase of a status, "<unknown status code>" for others.
std::string_view reason_phrase(long status);

// The common ways a request fails before any answer comes, read from the reason of its
// `unavailable` or `io` error, which begins with libcurl's own words: for the user to read
// them in their language.
enum class TransportFault : std::uint8_t { none, unresolved, unreachable, secure_channel, bad_host_name };
TransportFault transport_fault(std::string_view reason);

// The reason of an S3 request whose virtual-host address (the bucket before the endpoint's
// host, which an IP address cannot take) is no address, while its path-style one is.
inline constexpr std::string_view kNeedsPathStyle = "not an address: this endpoint needs path-style addresses";

class HttpClient {
 public:
  static std::expected<std::unique_ptr<HttpClient>, SyncFormatError> create(HttpClientOptions options);
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  ~HttpClient();

  std::expected<HttpReply, SyncFormatError> send(HttpRequest request);

 private:
  HttpClient(CURL* handle, HttpClientOptions options);
  CURL* handle_;
  HttpClientOptions options_;
  std::mutex mutex_;
};

}  // namespace korvane::sync
