// Reads bytes on standard input, feeds them to a terminal of the given size and prints the screen:
// the text of each row, and with --attrs the colours and marks of its cells.
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "vt/processor.h"
#include "vt/terminal.h"
#include "vt/utf8.h"

namespace {

using namespace korvane::vt;

// Keeps the kinds of colour apart in the output: a named colour prints as a bare number, an
// indexed one with an "i" before it, a direct one as hex, so channels 1, 2, 3 give #010203. Both
// default colours print as "default".
std::string color_name(Color c) {
  switch (c.kind()) {
    case Color::Kind::Named:
      if (c.index() == named::kForeground) return "default";
      if (c.index() == named::kBackground) return "default";
      return fmt::format("{}", c.index());
    case Color::Kind::Indexed: return fmt::format("i{}", c.index());
    case Color::Kind::Rgb: {
      Rgb r = c.as_rgb();
      return fmt::format("#{:02x}{:02x}{:02x}", r.r, r.g, r.b);
    }
  }
  return "?";
}

// Names come out in table order, joined by commas. A bit without an entry in the table is passed
// over, and zero gives an empty string, which print_attrs relies on to leave out the " flags="
// label.
std::string flag_names(uint16_t f) {
  static constexpr std::pair<uint16_t, const char*> kNames[] = {{flags::kBold, "bold"},
                                                                {flags::kDim, "dim"},
                                                                {flags::kItalic, "italic"},
                                                                {flags::kUnderline, "underline"},
                                                                {flags::kDoubleUnderline, "double-underline"},
                                                                {flags::kUndercurl, "curly-underline"},
                                                                {flags::kDottedUnderline, "dotted-underline"},
                                                                {flags::kDashedUnderline, "dashed-underline"},
                                                                {flags::kInverse, "inverse"},
                                                                {flags::kHidden, "hidden"},
                                                                {flags::kStrikeout, "strikeout"}};
  std::string out;
  for (auto [bit, name] : kNames) {
    if (f & bit) {
      if (!out.empty()) out += ',';
      out += name;
    }
  }
  return out;
}

// Negative lines reach into the scrollback. Spacer cells add nothing, so an index into the
// returned text is not a column number.
std::string row_text(const Terminal& t, int line) {
  std::string s;
  for (int col = 0; col < t.columns(); ++col) {
    const Cell& c = t.cell({line, col});
    if (c.flags & flags::kSpacers) continue;
    // A cell can hold the tab character itself; written out raw, it would move the rest of the row
    // to the reader's own tab stops.
    append_utf8(s, c.ch == U'\t' ? U' ' : c.ch);
    for (char32_t z : t.zero_width({line, col})) append_utf8(s, z);
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Groups neighbouring cells of equal look into runs and prints a line for each run that differs
// from the defaults. Columns count from 0 and both ends are included: bold text in the first four
// cells of a plain row gives "0-3 fg=default bg=default flags=bold", and the rest of the row gives
// nothing.
void print_attrs(const Terminal& t, int line) {
  int col = 0;
  const int cols = t.columns();
  while (col < cols) {
    const Cell& c = t.cell({line, col});
    int end = col + 1;
    while (end < cols) {
      const Cell& d = t.cell({line, end});
      // Only the style bits count here, so a difference in other flags does not split a run.
      if (d.fg != c.fg || d.bg != c.bg || (d.flags & flags::kStyle) != (c.flags & flags::kStyle)) break;
      ++end;
    }
    uint16_t style = c.flags & flags::kStyle;
    if (c.fg != Color::default_fg() || c.bg != Color::default_bg() || style != 0) {
      std::string f = flag_names(style);
      std::printf("  %d-%d fg=%s bg=%s%s%s\n", col, end - 1, color_name(c.fg).c_str(), color_name(c.bg).c_str(),
                  f.empty() ? "" : " flags=", f.c_str());
    }
    col = end;
  }
}

int usage() {
  std::fprintf(stderr, "usage: vtdump [--cols N] [--rows N] [--attrs] [--history] [--cursor] < bytes\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int cols = 80;
  int rows = 24;
  bool attrs = false;
  bool history = false;
  bool cursor = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // An option given last, without its value, fails this test and ends in the usage message.
    if ((a == "--cols" || a == "--rows") && i + 1 < argc) {
      int v = std::atoi(argv[++i]);
      // atoi gives 0 for text that does not start with a number, so such a value is refused here
      // too.
      if (v <= 0 || v > 10000) return usage();
      (a == "--cols" ? cols : rows) = v;
    } else if (a == "--attrs") {
      attrs = true;
    } else if (a == "--history") {
      history = true;
    } else if (a == "--cursor") {
      cursor = true;
    } else {
      return usage();
    }
  }
  Terminal term(Config{}, cols, rows);
  Processor proc;
  std::vector<uint8_t> buf(65536);
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), stdin)) > 0) proc.feed(term, buf.data(), n);
  // Input can end inside a synchronized update, whose bytes the processor holds back, so the
  // update is ended before the screen is read.
  proc.stop_sync(term);
  for (int line = history ? term.topmost_line() : 0; line < rows; ++line) {
    std::printf("%s\n", row_text(term, line).c_str());
    if (attrs) print_attrs(term, line);
  }
  if (cursor) std::printf("cursor %d %d\n", term.cursor().point.line, term.cursor().point.column);
  return 0;
}
