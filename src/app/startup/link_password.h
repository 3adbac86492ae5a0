#pragma once

#include <optional>
#include <string_view>

#include "base/secure.h"

namespace korvane::startup {

// The text behind a standard Base64 password, when it decodes to non-empty UTF-8 text
// without control characters; none otherwise. Decoded bytes are wiped after use.
std::optional<base::SecretString> decode_link_password(std::string_view text);

}  // namespace korvane::startup
