/*
 * Colours terminal text by rules in two stages. Matches are first painted onto the bytes of one
 * line and gathered into spans; each span is then carried through the line's offset map to the
 * visible cells. Wrapped rows are joined before matching, so a word split by the screen edge is
 * still found.
 */
#include "terminal/highlight.h"

#include <algorithm>

#include "terminal/line_text.h"

namespace korvane::terminal {

bool has_compiled_rule(const settings::CompiledHighlightRules& rules) {
  // The shorter list sets the bound, so that one index is valid in both.
  std::size_t n = std::min(rules.rules.size(), rules.patterns.size());
  for (std::size_t i = 0; i < n; ++i)
    if (rules.patterns[i]) return true;
  return false;
}

std::vector<HighlightSpan> find_highlight_matches(const settings::CompiledHighlightRules& rules,
                                                  std::string_view text) {
  std::vector<HighlightSpan> spans;
  if (!has_compiled_rule(rules) || text.empty()) return spans;
  std::vector<std::optional<std::uint32_t>> slots(text.size());
  const std::size_t n = std::min(rules.rules.size(), rules.patterns.size());
  // Runs from the last rule to the first, so that earlier rules paint over later ones.
  for (std::size_t i = n; i-- > 0;) {
    const auto& re = rules.patterns[i];
    if (!re) continue;
    re2::StringPiece input(text.data(), text.size());
    re2::StringPiece m;
    std::size_t pos = 0;
    // The whole text is passed with a start position, so anchors and word boundaries still see
    // what comes before: "^a" on "aab" colours only the first byte.
    while (pos <= text.size() && re->Match(input, pos, text.size(), RE2::UNANCHORED, &m, 1)) {
      std::size_t b = std::size_t(m.data() - text.data());
      std::size_t e = b + m.size();
      // An empty match paints nothing and would be found again at the same place, so the search
      // moves on by one whole UTF-8 character. At the end of the text pos becomes size + 1, which
      // ends the loop.
      if (m.empty()) {
        pos = b + 1;
        while (pos < text.size() && (std::uint8_t(text[pos]) & 0xc0) == 0x80) ++pos;
        continue;
      }
      for (std::size_t k = b; k < e; ++k) slots[k] = rules.rules[i].color;
      pos = e;
    }
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    if (!spans.empty() && spans.back().end == i && spans.back().color == *slots[i]) {
      spans.back().end = i + 1;
    } else {
      spans.push_back({i, i + 1, *slots[i]});
    }
  }
  return spans;
}

std::vector<std::optional<std::uint32_t>> visible_highlight_colors(const vt::Terminal& term,
                                                                   const settings::CompiledHighlightRules& rules) {
  std::vector<std::optional<std::uint32_t>> marks;
  if (term.alt_screen_active() || !has_compiled_rule(rules)) return marks;
  const int rows = term.screen_lines();
  const int cols = term.columns();
  const int offset = term.display_offset();
  marks.resize(std::size_t(rows) * std::size_t(cols));
  const int top = -offset;
  const int bottom = rows - 1 - offset;
  auto mark = [&](int line, int col, std::uint32_t color) {
    int view_row = line + offset;
    // Joined lines can reach above or below the view; cells outside it are dropped here.
    if (view_row < 0 || view_row >= rows || col < 0 || col >= cols) return;
    marks[std::size_t(view_row) * std::size_t(cols) + std::size_t(col)] = color;
  };
  // May lie above the view, so that a match beginning there still colours its visible part.
  int v = logical_line_start(term, top);
  while (v <= bottom) {
    int j = logical_line_end(term, v);
    LineText lt = logical_line_text(term, v, j);
    for (const HighlightSpan& span : find_highlight_matches(rules, lt.text)) {
      // Finds the first character at or after the span's start; this needs the map sorted by byte
      // offset.
      auto it = std::lower_bound(lt.map.begin(), lt.map.end(), span.start,
                                 [](const LineMapEntry& e, std::size_t off) { return e.offset < off; });
      for (; it != lt.map.end() && it->offset < span.end; ++it) {
        mark(it->line, it->column, span.color);
        if (it->wide) mark(it->line, it->column + 1, span.color);
      }
    }
    v = j + 1;
  }
  return marks;
}

}  // namespace korvane::terminal
