#pragma once

// Two spans or two ranges compared field by field: a test checks the styles a highlighter gave
// and the ranges an edit or a parse reported. The program itself never compares two.

#include "shared/syntax/highlighter.h"
#include "shared/syntax/span.h"

namespace korvane::syntax {

inline bool operator==(const Span& a, const Span& b) {
  return a.start == b.start && a.length == b.length && a.style == b.style;
}

inline bool operator==(const TextRange& a, const TextRange& b) {
  return a.begin == b.begin && a.end == b.end;
}

}  // namespace korvane::syntax
