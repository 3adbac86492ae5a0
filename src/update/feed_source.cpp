/*
 * Fetches the feed of one channel into memory and builds the feed settings from configured texts.
 * read_update_feed fills in the template and lets libcurl pass the body piece by piece to collect.
 * The flags which that leaves in Body, together with the status and curl's result, decide between
 * body and error. configured_feed hands the build's constants to feed_of, which takes any template
 * and keys.
 */
#include "update/feed_source.h"

#include <array>

#include "update/feed_constants.h"

namespace korvane::update {
namespace {

struct Body {
  std::string bytes;
  bool too_large = false;
  bool started = false;
};

// Keeps one byte past the limit, so that a longer body is told from one of exactly it.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const std::size_t n = size * count;
  body->started = true;
  // The room left is at least 1, because the transfer ends as soon as the limit is passed. With
  // 1,048,570 bytes held and 100 arriving, 7 are kept, which makes 1,048,577.
  body->bytes.append(data, std::min(n, kMaxFeedBytes + 1 - body->bytes.size()));
  if (body->bytes.size() > kMaxFeedBytes) {
    body->too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

std::string feed_address(std::string_view templ, UpdateChannel channel) {
  static constexpr std::string_view kPlaceholder = "{channel}";
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t hit = templ.find(kPlaceholder, at);
    // Copies the text up to the next placeholder, or the rest when there is none.
    out += templ.substr(at, hit == std::string_view::npos ? std::string_view::npos : hit - at);
    if (hit == std::string_view::npos) return out;
    out += channel_text(channel);
    at = hit + kPlaceholder.size();
  }
}

}  // namespace

std::optional<ConfiguredFeed> configured_feed() {
  static constexpr std::array<std::string_view, 2> kKeys = {KORVANE_UPDATE_KEY_FIRST, KORVANE_UPDATE_KEY_SECOND};
  return feed_of(KORVANE_UPDATE_FEED, kKeys);
}

std::optional<ConfiguredFeed> feed_of(std::string_view feed_template, std::span<const std::string_view> key_texts) {
  if (feed_template.empty()) return std::nullopt;
  UpdateSource source;
  source.feed_template = std::string(feed_template);
  return ConfiguredFeed{std::move(source), trusted_feed_keys(key_texts)};
}

std::vector<MinisignKey> trusted_feed_keys(std::span<const std::string_view> texts) {
  std::vector<MinisignKey> keys;
  for (std::string_view text : texts)
    if (auto key = decode_minisign_key(text)) keys.push_back(*key);
  return keys;
}

std::expected<std::string, UpdateError> read_update_feed(const UpdateSource& source, UpdateChannel channel) {
  // Declared before the handle so that it outlives it: libcurl may write to its error buffer until
  // the handle is gone.
  char error[CURL_ERROR_SIZE];
  auto curl = update_http_client(source, feed_address(source.feed_template, channel), error);
  if (!curl) return std::unexpected(curl.error());
  CURL* c = curl->get();
  Body body;
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  const CURLcode done = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // A refused redirect has a status too, but no answer came.
  const bool answered = done == CURLE_OK || body.started;
  if (answered && (status < 200 || status > 299))
    return std::unexpected(UpdateError::http(static_cast<std::uint16_t>(status)));
  // Checked before `done`, since stopping in collect makes curl report a write error too.
  if (body.too_large)
    return std::unexpected(UpdateError::of(UpdateError::Kind::BadManifest, update_text("update.feed.too_large")));
  if (done != CURLE_OK) return std::unexpected(request_error(c, done, error, status != 0));
  return std::move(body.bytes);
}

}  // namespace korvane::update
