#pragma once

#include "shared/syntax/style.h"

#include <cstdint>
#include <vector>

namespace korvane::syntax {

// A styled stretch of text in UTF-16 code units, from the start of what was asked for.
struct Span {
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  Style style = Style::Plain;
};
using Spans = std::vector<Span>;

}  // namespace korvane::syntax
