#include "terminal/line_text.h"

#include "vt/utf8.h"

namespace korvane::terminal {

LineText logical_line_text(const vt::Terminal& term, int first, int last) {
  LineText out;
  const int cols = term.columns();
  for (int line = first; line <= last; ++line) {
    const vt::Row& row = term.row(line);
    for (int col = 0; col < cols; ++col) {
      const vt::Cell& c = row.cells[std::size_t(col)];
      if (c.flags & vt::flags::kSpacers) continue;
      out.map.push_back({std::uint32_t(out.text.size()), col, line, (c.flags & vt::flags::kWideChar) != 0});
      if (c.flags & vt::flags::kHidden) {
        out.text.push_back(' ');
        continue;
      }
      vt::append_utf8(out.text, c.ch);
      if (c.extra != 0)
        for (char32_t z : term.zero_width({line, col})) vt::append_utf8(out.text, z);
    }
  }
  while (!out.text.empty() && out.text.back() == ' ') out.text.pop_back();
  while (!out.map.empty() && out.map.back().offset >= out.text.size()) out.map.pop_back();
  return out;
}

int logical_line_start(const vt::Terminal& term, int line, int limit) {
  for (int steps = 0; steps < limit && line > term.topmost_line() && term.row_wrapped(line - 1); ++steps) --line;
  return line;
}

int logical_line_end(const vt::Terminal& term, int line, int limit) {
  for (int steps = 0; steps < limit && line < term.bottommost_line() && term.row_wrapped(line); ++steps) ++line;
  return line;
}

std::string cursor_line_text(const vt::Terminal& term) {
  int line = term.cursor().point.line;
  return logical_line_text(term, logical_line_start(term, line), logical_line_end(term, line)).text;
}

}  // namespace korvane::terminal
