#pragma once

// Whether a highlighter holds a syntax tree, and whether a parse is under way: a test sees
// that a long line alone parses nothing, that a new text drops the old tree, and waits for
// a parse to end.

#include "shared/syntax/highlighter.h"

namespace korvane::syntax {

struct HighlighterTree {
  static bool stands(const Highlighter& highlighter) { return highlighter.tree_ != nullptr; }
  static bool parsing(const Highlighter& highlighter) { return highlighter.in_flight_; }
};

namespace testing {

inline bool parsed(const Highlighter& highlighter) {
  return HighlighterTree::stands(highlighter);
}

inline bool parsing(const Highlighter& highlighter) {
  return HighlighterTree::parsing(highlighter);
}

}  // namespace testing
}  // namespace korvane::syntax
