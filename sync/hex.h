#pragma once

// Hex texts of the sync files (lower case only, both ways) and the ids every device derives
// alike from a record's content, so that no two devices need to agree on one first.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/secure.h"

namespace korvane::sync {

std::string hex_encode(std::span<const std::uint8_t> bytes);
// None for an odd length or any character outside 0-9 and a-f (upper case included).
std::optional<base::SecretBytes> hex_decode(std::string_view text);

// 32 hex digits: the first 16 bytes of SHA-256 over first, 0x00, second, 0x00, the number
// in decimal. Its callers pass an endpoint: user, host and port.
std::string derive_id(std::string_view first, std::string_view second, std::uint16_t number);
// The same over first, 0x00, second.
std::string derive_pair_id(std::string_view first, std::string_view second);

}  // namespace korvane::sync
