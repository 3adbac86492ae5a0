#pragma once

// A host name as the URL Standard turns it into ASCII: Unicode IDNA processing (UTS #46,
// nontransitional, with the Bidi and joiner checks, hyphens and DNS lengths unchecked), so
// "bücher.example" becomes "xn--bcher-kva.example" and a label that cannot be written in
// ASCII (a disallowed character, bad Punycode after "xn--") is refused.

#include <optional>
#include <string>
#include <string_view>

namespace korvane::sync {

// `domain` is UTF-8; nullopt when it is not, when the conversion fails or its result is empty,
// and for a name that needs the conversion and is longer than any resolvable name (4 KiB).
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace korvane::sync
