#pragma once

// Raw DEFLATE (no zlib or gzip wrapper), into wiped buffers since what it packs is
// decrypted sync data. A large input is packed in pieces of kDeflatePiece bytes on up to
// four threads, each piece primed with the 32 KiB before it: one stream all the same, that
// any inflater reads.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "base/secure.h"

namespace korvane::sync {

inline constexpr std::size_t kDeflatePiece = std::size_t{1} << 18;

enum class InflateFault { corrupt, too_large };

base::SecretBytes raw_deflate(std::span<const std::uint8_t> plain, int level = 6);
// At most `limit` bytes of output; one more is `too_large`.
std::expected<base::SecretBytes, InflateFault> raw_inflate(std::span<const std::uint8_t> packed, std::uint64_t limit);

}  // namespace korvane::sync
