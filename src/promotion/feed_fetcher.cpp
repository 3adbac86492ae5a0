#include "promotion/feed_fetcher.h"

#include <curl/curl.h>

#include <memory>

#include "https/https_request.h"
#include "web/curl_handle.h"

namespace korvane::promotion {
namespace {

struct Sink {
  std::string bytes;
  std::size_t max_size = 0;
  bool too_large = false;
};

// Keeps at most max_size + 1 bytes: one more than allowed tells that the body is too long.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  const std::size_t room = sink->max_size + 1 - sink->bytes.size();
  sink->bytes.append(data, std::min(n, room));
  if (sink->bytes.size() > sink->max_size) {
    sink->too_large = true;
    return 0;  // stops the transfer
  }
  return n;
}

FeedError request_error(std::string text) {
  return FeedError{FeedError::Kind::Request, std::move(text), 0};
}

}  // namespace

std::string feed_user_agent() {
  return https::user_agent("linux");
}

FeedResult HttpFeedFetcher::fetch(std::string_view url, std::size_t max_size) {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return request_error("the HTTP client could not start");
  web::CurlPtr curl(curl_easy_init());
  if (!curl) return request_error("the HTTP client could not start");
  CURL* c = curl.get();
  const std::string address(url);
  const std::string agent = feed_user_agent();
  Sink sink;
  sink.max_size = max_size;
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  // https only, also after a redirect; the peer's certificate and name are checked.
  https::apply_https_checks(c, options_.ca_file, agent, options_.connect_limit, options_.overall_limit);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(kMaxFeedRedirects));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  const CURLcode done = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // The status of an answer comes first: an error page longer than the cap is still the
  // server's "no". A refused redirect has a status too, but is a failed request.
  const bool answered = done == CURLE_OK || sink.too_large;
  if (answered && status == 404) return NoFeed{};
  if (answered && (status < 200 || status > 299))
    return FeedError{FeedError::Kind::Status, {}, static_cast<std::uint16_t>(status)};
  if (sink.too_large) return FeedError{FeedError::Kind::TooLarge, {}, 0};
  if (done != CURLE_OK) {
    std::string text = error[0] ? error : curl_easy_strerror(done);
    // A failure after the status line arrived is a failed read of the body.
    const bool reading = status >= 200 && status <= 299 &&
                         (done == CURLE_RECV_ERROR || done == CURLE_PARTIAL_FILE || done == CURLE_OPERATION_TIMEDOUT);
    return FeedError{reading ? FeedError::Kind::Read : FeedError::Kind::Request, std::move(text), 0};
  }
  return FeedBody{std::move(sink.bytes)};
}

}  // namespace korvane::promotion
