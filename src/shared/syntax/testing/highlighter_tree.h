#pragma once

// Whether a highlighter holds a syntax tree: a test sees that a long line alone parses
// nothing, and that a new text drops the old tree.

#include "shared/syntax/highlighter.h"

namespace korvane::syntax {

struct HighlighterTree {
  static bool stands(const Highlighter& highlighter) { return highlighter.tree_ != nullptr; }
};

namespace testing {

inline bool parsed(const Highlighter& highlighter) {
  return HighlighterTree::stands(highlighter);
}

}  // namespace testing
}  // namespace korvane::syntax
