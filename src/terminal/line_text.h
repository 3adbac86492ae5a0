#pragma once

// The text of grid rows as highlight rules and line capture see it. Called with the
// terminal locked.

#include <cstdint>
#include <string>
#include <vector>

#include "vt/terminal.h"

namespace korvane::terminal {

struct LineMapEntry {
  std::uint32_t offset = 0;  // where the cell's text begins
  int column = 0;
  int line = 0;
  bool wide = false;  // the character covers this cell and the next
};

struct LineText {
  std::string text;
  std::vector<LineMapEntry> map;  // one entry per character cell, in text order
};

// Rows first..last (inclusive) joined without separators: spacer halves give nothing, a
// hidden cell a space, combining characters follow their base; trailing spaces removed.
LineText logical_line_text(const vt::Terminal& term, int first, int last);

// The first and last rows of the wrapped line that holds `line`, at most 100 rows each way.
int logical_line_start(const vt::Terminal& term, int line, int limit = 100);
int logical_line_end(const vt::Terminal& term, int line, int limit = 100);

// The text of the wrapped line that holds the cursor.
std::string cursor_line_text(const vt::Terminal& term);

}  // namespace korvane::terminal
