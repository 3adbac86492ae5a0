#pragma once

// An http or https address read by the URL Standard's rules (the ones a browser uses):
// surrounding spaces and controls trimmed, tabs and line breaks dropped, any case of the
// scheme, "\" for "/", any number of slashes after it; a host that is an IPv6 address in
// brackets, an IPv4 address (each part decimal, octal or hex, at most four, every one in
// range), or a name, percent-decoded, turned into ASCII by IDNA and then without a
// forbidden character; a port of digits up to 65535. What
// the path, query and fragment hold is percent-encoded as the Standard does, so a space
// becomes "%20".

#include <optional>
#include <string>
#include <string_view>

namespace korvane::sync {

struct HttpUrl {
  std::string scheme;  // "http" or "https"
  std::string host;    // ASCII, lower case; an IPv6 address without its brackets
  std::string text;    // the whole address as it is sent
};

std::optional<HttpUrl> parse_http_url(std::string_view text);
// Whether the text begins with "http:" or "https:" (any case, after the trimming above),
// whether or not the rest is an address.
bool names_http_scheme(std::string_view text);

}  // namespace korvane::sync
