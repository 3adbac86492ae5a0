#pragma once

// A whole text packed at once through the program's stream; none when zlib failed.

#include <cstdint>
#include <optional>
#include <span>

#include "base/secure.h"
#include "sync/deflate.h"

namespace korvane::sync::testing {

inline std::optional<base::SecretBytes> raw_deflate(std::span<const std::uint8_t> plain, int level = 6) {
  DeflateStream stream(level);
  stream.text().assign(plain.begin(), plain.end());
  stream.pack_ready();
  return stream.finish();
}

}  // namespace korvane::sync::testing
