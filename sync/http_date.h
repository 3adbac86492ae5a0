#pragma once

// The dates HTTP servers send (Date, Last-Modified, a WebDAV getlastmodified, the server
// time of an S3 clock-skew answer), in the IMF-fixdate form "Sun, 06 Nov 1994 08:49:37 GMT".
// What cannot be read is no time; callers take that as unknown.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::sync {

// A reply's headers as received, names in any case.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Whole seconds since 1970-01-01 00:00:00 UTC; none before 1970.
std::optional<std::uint64_t> parse_http_date(std::string_view text);
// The reply's "date" header as such a time; none when it is missing or holds a byte outside
// visible ASCII other than a tab.
std::optional<std::uint64_t> server_date(const HttpHeaders& headers);

}  // namespace korvane::sync
