#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace korvane::base {

using Sha256 = std::array<unsigned char, 32>;

Sha256 sha256(std::string_view bytes);

// Two lower-case hex digits a byte.
std::string hex_lower(std::span<const unsigned char> bytes);

// The first `prefix` bytes (all 32 by default) of SHA-256 over `bytes`, in lower-case hex.
std::string sha256_hex(std::string_view bytes, std::size_t prefix = 32);

}  // namespace korvane::base
