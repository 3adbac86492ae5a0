#include "sync/store_url.h"

#include <curl/curl.h>

#include <memory>

#include "base/hex.h"
#include "base/unicode.h"
#include "sync/http_url.h"
#include "web/curl_library.h"

namespace korvane::sync {

namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

UrlHandle new_url() {
  return UrlHandle(curl_url(), curl_url_cleanup);
}

// Why no address handle was made: libcurl could not be opened or, with it, memory ran out.
SyncFormatError no_url_handle() {
  return SyncFormatError::io(web::open_curl() ? "out of memory" : web::kCurlNotLoaded);
}

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string text = value;
  curl_free(value);
  return text;
}

using base::hex_digit;

}  // namespace

std::expected<ParsedUrl, SyncFormatError> parse_store_url(std::string_view text) {
  const UrlHandle url = new_url();
  if (!url) return std::unexpected(no_url_handle());
  // An http or https address is first read the way a browser reads it, so that what the URL
  // Standard percent-encodes (a space in a folder's name) reaches libcurl encoded; libcurl
  // refuses such characters raw. Any other text is left for libcurl to judge, in its own
  // words. An address the Standard refuses is refused too, in libcurl's words, even where
  // libcurl would take it (a host of bytes that are not UTF-8, a name IDNA refuses).
  const auto standard = parse_http_url(text);
  const std::string owned = standard ? standard->text : std::string(text);
  CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (code == CURLUE_OK && !standard && names_http_scheme(text)) code = CURLUE_BAD_HOSTNAME;
  if (code != CURLUE_OK)
    return std::unexpected(SyncFormatError::io("not an address: " + std::string(curl_url_strerror(code))));
  curl_url_set(url.get(), CURLUPART_QUERY, nullptr, 0);
  curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
  ParsedUrl parsed;
  parsed.scheme = url_part(url.get(), CURLUPART_SCHEME).value_or("");
  parsed.host = url_part(url.get(), CURLUPART_HOST).value_or("");
  // Host names are compared and signed in lower case.
  for (char& c : parsed.host) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (!parsed.host.empty()) curl_url_set(url.get(), CURLUPART_HOST, parsed.host.c_str(), 0);
  parsed.port = url_part(url.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
  parsed.path = url_part(url.get(), CURLUPART_PATH).value_or("/");
  parsed.text = url_part(url.get(), CURLUPART_URL).value_or(owned);
  return parsed;
}

std::expected<std::string, SyncFormatError> resolve_url(const std::string& base, const char* relative) {
  const UrlHandle url = new_url();
  if (!url) return std::unexpected(no_url_handle());
  CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (code == CURLUE_OK) code = curl_url_set(url.get(), CURLUPART_URL, relative, CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK) return std::unexpected(SyncFormatError::io(curl_url_strerror(code)));
  auto text = url_part(url.get(), CURLUPART_URL);
  if (!text) return std::unexpected(SyncFormatError::io("an address could not be made"));
  return *text;
}

std::string url_without_login(const std::string& text) {
  const UrlHandle url = new_url();
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return text;
  curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
  return url_part(url.get(), CURLUPART_URL).value_or(text);
}

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_digit(text[i + 1]);
    const int low = hex_digit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  if (!base::is_valid_utf8(out)) return std::nullopt;
  return out;
}

}  // namespace korvane::sync
