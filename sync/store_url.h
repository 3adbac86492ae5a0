#pragma once

// URLs of the HTTP stores, read and resolved by libcurl's URL parser.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "sync/sync_error.h"

namespace korvane::sync {

struct ParsedUrl {
  std::string scheme;               // lower case
  std::string host;                 // normal form; an IPv6 address in brackets; empty when none
  std::optional<std::string> port;  // only when the URL names one other than its scheme's
  std::string path;
  std::string text;  // the whole URL in normal form, without query and fragment
};

// An http or https address by the URL Standard's rules (a space becomes "%20"), any other
// by libcurl's; `io` "not an address: " and the parser's words for a text that is no URL.
std::expected<ParsedUrl, SyncFormatError> parse_store_url(std::string_view text);
// `relative` (".", "..") resolved against `base`.
std::expected<std::string, SyncFormatError> resolve_url(const std::string& base, const char* relative);
// The URL without a user name or password in it.
std::string url_without_login(const std::string& url);
// Percent-decoded, when every "%" has two hex digits and the result is UTF-8.
std::optional<std::string> percent_decoded(std::string_view text);

}  // namespace korvane::sync
