#include "terminal/kept_output.h"

#include <algorithm>

#include "terminal/colors.h"
#include "vt/utf8.h"

namespace korvane::terminal {
namespace {

bool blank_row(const vt::Terminal& term, int line) {
  const vt::Row& row = term.row(line);
  for (int col = 0; col < term.columns(); ++col) {
    const vt::Cell& c = row.cells[std::size_t(col)];
    if (!vt::is_blank_cell(c, !term.zero_width({line, col}).empty())) return false;
  }
  return true;
}

// Last and first non-blank lines; none on an empty grid.
std::optional<std::pair<int, int>> text_lines(const vt::Terminal& term) {
  int last = term.bottommost_line();
  while (last >= term.topmost_line() && blank_row(term, last)) --last;
  if (last < term.topmost_line()) return std::nullopt;
  int first = term.topmost_line();
  while (first < last && blank_row(term, first)) ++first;
  return std::pair{first, last};
}

void append_cell(std::string& out, const vt::Terminal& term, vt::Point p) {
  const vt::Cell& c = term.cell(p);
  if (c.flags & vt::flags::kHidden) {
    out.push_back(' ');
    return;
  }
  vt::append_utf8(out, c.ch);
  if (c.extra != 0)
    for (char32_t z : term.zero_width(p)) vt::append_utf8(out, z);
}

constexpr std::uint16_t kKeptStyle = vt::flags::kBold | vt::flags::kDim | vt::flags::kItalic | vt::flags::kInverse |
                                     vt::flags::kHidden | vt::flags::kStrikeout | vt::flags::kAnyUnderline;

}  // namespace

std::string terminal_plain_text(const vt::Terminal& term, unsigned lines) {
  auto range = text_lines(term);
  if (!range) return {};
  auto [first, last] = *range;
  int start = std::max(last - int(std::max(lines, 1u)) + 1, first);
  while (start > term.topmost_line() && term.row_wrapped(start - 1)) --start;
  std::string out;
  for (int line = start; line <= last; ++line) {
    const vt::Row& row = term.row(line);
    int used = term.columns();
    if (!row.wrapped()) {
      while (used > 0 && row.cells[std::size_t(used - 1)].ch == U' ' && term.zero_width({line, used - 1}).empty())
        --used;
    }
    for (int col = 0; col < used; ++col) {
      if (row.cells[std::size_t(col)].flags & vt::flags::kSpacers) continue;
      if (row.cells[std::size_t(col)].flags & vt::flags::kHidden) {
        out.push_back(' ');
        continue;
      }
      append_cell(out, term, {line, col});
    }
    if (!row.wrapped()) {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      out.push_back('\n');
    }
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ' || out.back() == '\t' || out.back() == '\r'))
    out.pop_back();
  return out;
}

std::optional<std::string> capture_kept_output(const vt::Terminal& term, int lines) {
  if (term.alt_screen_active()) return std::nullopt;
  auto range = text_lines(term);
  if (!range || lines <= 0) return std::string();
  auto [first, last] = *range;
  int start = std::max(last - lines + 1, first);
  std::string out;
  for (int line = start; line <= last; ++line) {
    const vt::Row& row = term.row(line);
    int used = term.columns();
    if (!row.wrapped()) {
      auto trailing = [](const vt::Cell& c) {
        return c.ch == U' ' && c.bg == vt::Color::default_bg() &&
               (c.flags & (vt::flags::kInverse | vt::flags::kAnyUnderline | vt::flags::kStrikeout)) == 0;
      };
      while (used > 0 && trailing(row.cells[std::size_t(used - 1)])) --used;
    }
    bool written = false;
    vt::Color fg, bg;
    std::uint16_t style = 0;
    for (int col = 0; col < used; ++col) {
      const vt::Cell& c = row.cells[std::size_t(col)];
      if (c.flags & vt::flags::kSpacers) continue;
      std::uint16_t s = c.flags & kKeptStyle;
      if (!written || c.fg != fg || c.bg != bg || s != style) {
        out += "\x1b[0";
        if (s & vt::flags::kBold) out += ";1";
        if (s & vt::flags::kDim) out += ";2";
        if (s & vt::flags::kItalic) out += ";3";
        if (s & vt::flags::kAnyUnderline) out += ";4";
        if (s & vt::flags::kInverse) out += ";7";
        if (s & vt::flags::kHidden) out += ";8";
        if (s & vt::flags::kStrikeout) out += ";9";
        push_sgr_color(out, c.fg, false);
        push_sgr_color(out, c.bg, true);
        out += "m";
        fg = c.fg;
        bg = c.bg;
        style = s;
      }
      written = true;
      vt::append_utf8(out, c.ch);
      if (c.extra != 0)
        for (char32_t z : term.zero_width({line, col})) vt::append_utf8(out, z);
    }
    if (written) out += "\x1b[0m";
    if (!row.wrapped()) out += "\r\n";
  }
  return out;
}

}  // namespace korvane::terminal
