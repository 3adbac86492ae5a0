#pragma once

// Feeds a raw parser a test's text; returns how many bytes it took.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vt/raw_parser.h"

namespace korvane::vt::testing {

inline size_t advance(RawParser& parser, std::string_view bytes) {
  return parser.advance(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace korvane::vt::testing
