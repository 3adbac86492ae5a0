#pragma once

// The margins and the title a terminal holds, and the bytes a synchronized update holds back:
// a test or a fuzz target checks them against their bounds and across ways of feeding.

#include <cstddef>
#include <string>

#include "vt/processor.h"
#include "vt/terminal.h"

namespace korvane::vt {

inline bool operator==(const Margins& a, const Margins& b) {
  return a.top == b.top && a.bottom == b.bottom && a.left == b.left && a.right == b.right;
}

struct TerminalWatch {
  static Margins margins(const Terminal& t) {
    return {t.scroll_top_, t.scroll_bottom_, t.left_margin_, t.right_margin_};
  }
  static const std::string& title(const Terminal& t) { return t.title_; }
  static size_t sync_bytes(const Processor& p) { return p.sync_buf_.size(); }
};

namespace testing {

inline Margins margins(const Terminal& t) {
  return TerminalWatch::margins(t);
}

inline const std::string& title(const Terminal& t) {
  return TerminalWatch::title(t);
}

inline size_t sync_bytes(const Processor& p) {
  return TerminalWatch::sync_bytes(p);
}

}  // namespace testing
}  // namespace korvane::vt
