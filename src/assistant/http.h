#pragma once

// The assistant's HTTP client: one curl multi handle driven by the assistant runtime's
// io_context (curl's sockets watched by asio, curl's timer an asio timer), one easy handle
// per request. A request's coroutine gets the answer's head, then reads its body piece
// by piece as it arrives; the pieces are never gathered here.
//
//   auto http = build_assistant_http_client(io.get_executor(), assistant_user_agent());
//   auto answer = co_await (*http)->post(url, std::move(headers), std::move(body));
//   if (!answer) return failure(answer.error());            // TimedOut or Failed
//   while (auto piece = co_await answer->next_piece()) {    // an error ends the body
//     if (!*piece) break;                                   // the body's end
//     consume(**piece);
//   }
//
// - Plain http and https only; redirects are never followed (a key header would follow
//   them); the system's certificate authorities unless a test names its own.
// - Connecting may take 15 s; after that, 120 s without a byte (the head included) ends
//   the request as TimedOut. There is no limit on the whole exchange.
// - Cancelling a coroutine that waits on a request (the session's Stop) takes its easy
//   handle off the multi handle at once; so does dropping the HttpAnswer.
// - Header values are held as SecretString, and the lines curl was given are wiped
//   before its list is freed: a key header leaves no copy behind.
// - Everything here runs on the executor's one thread; the client and every HttpAnswer
//   must be dropped before the io_context is.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secure.h"

namespace korvane::assistant {

struct HttpHeader {
  std::string name;  // lower case
  base::SecretString value;
  bool operator==(const HttpHeader&) const = default;
};
using HttpHeaders = std::vector<HttpHeader>;

struct HttpFailure {
  enum class Kind : std::uint8_t { TimedOut, Failed };
  Kind kind = Kind::Failed;
  std::string text;  // curl's text for Failed; empty for TimedOut
  bool operator==(const HttpFailure&) const = default;
};

struct HttpLimits {
  std::chrono::milliseconds connect{std::chrono::seconds(15)};
  // The longest wait for the next byte of the answer, its head included.
  std::chrono::milliseconds silence{std::chrono::seconds(120)};
};

struct HttpClientOptions {
  std::string user_agent;  // empty: assistant_user_agent()
  HttpLimits limits;
  // Certificates to trust instead of the system's: tests with an authority of their own.
  std::optional<std::filesystem::path> ca_file;
};

namespace detail {
class HttpExchange;
}

// A piece of the body; none at its end.
using BodyPiece = std::expected<std::optional<std::string>, HttpFailure>;

// An answer whose head has arrived; its body is read with next_piece.
class HttpAnswer {
 public:
  explicit HttpAnswer(std::shared_ptr<detail::HttpExchange> exchange);
  HttpAnswer(HttpAnswer&&) noexcept;
  ~HttpAnswer();

  std::uint16_t status() const;
  // The "content-type" header's value, when it is visible ASCII.
  const std::optional<std::string>& content_type() const;
  // From "retry-after-ms" (milliseconds), else "retry-after" (seconds); a negative value
  // counts as 0; none when neither reads as a number.
  std::optional<std::chrono::milliseconds> retry_after() const;

  // The next piece of the body in arrival order, none once the body has ended, or the
  // failure that ended it. Not to be called again after the end or a failure.
  asio::awaitable<BodyPiece> next_piece();
  // The same into `piece`, whose room serves the pieces after it: a long stream then reads
  // without an allocation for each piece. False once the body has ended.
  asio::awaitable<std::expected<bool, HttpFailure>> next_piece(std::string& piece);

 private:
  std::shared_ptr<detail::HttpExchange> exchange_;
};

using HttpResult = std::expected<HttpAnswer, HttpFailure>;

class AssistantHttp {
 public:
  virtual ~AssistantHttp() = default;
  // A header value holding a control character other than tab fails the request
  // before anything is sent.
  virtual asio::awaitable<HttpResult> post(std::string url, HttpHeaders headers, std::string body) = 0;
  virtual asio::awaitable<HttpResult> get(std::string url, HttpHeaders headers) = 0;
};

// "Korvane/" and the build's version.
std::string assistant_user_agent();

// Made at once; curl itself opens with the first request, which fails with curl's text
// when it cannot.
std::expected<std::shared_ptr<AssistantHttp>, std::string> build_assistant_http_client(asio::any_io_executor executor,
                                                                                       HttpClientOptions options);

// Reads pieces until `limit` bytes have arrived (the piece that reaches it is kept
// whole), the body ends or it fails; a failure ends the reading quietly.
asio::awaitable<std::string> read_body_limited(HttpAnswer& answer, std::size_t limit);

// Retry-After from the two headers' values, as HttpAnswer::retry_after describes.
std::optional<std::chrono::milliseconds> parse_retry_after(std::optional<std::string_view> retry_after_ms,
                                                           std::optional<std::string_view> retry_after);

}  // namespace korvane::assistant
