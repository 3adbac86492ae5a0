#pragma once

// The snapshot the view paints from: every visible cell with its selection, find and
// highlight marks and its link, taken in one hold of the terminal lock.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/compiled_highlight_rules.h"
#include "terminal/find.h"
#include "vt/cell.h"
#include "vt/color.h"
#include "vt/search.h"
#include "vt/terminal.h"

namespace korvane::terminal {

struct RenderCell {
  std::optional<std::uint32_t> link;       // index into VisibleContent::links
  std::string text;                        // the character and its combining characters
  std::optional<std::uint32_t> highlight;  // 0xRRGGBB of the rule that marks it
  vt::Color fg;
  vt::Color bg;
  vt::Color underline = vt::kNoUnderlineColor;  // SGR 58's, or the text colour's
  std::uint16_t flags = 0;
  bool selected = false;
  std::uint8_t find_mark = 0;  // 0 none, 1 a match, 2 the current match
  bool operator==(const RenderCell&) const = default;
};

// Columns first..last of a row, inclusive.
struct ColumnSpan {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  bool empty() const { return first > last; }
  bool operator==(const ColumnSpan&) const = default;
};

struct VisibleContent {
  std::optional<std::uint32_t> cursor_row;  // absent when scrolled out of view
  std::vector<RenderCell> cells;            // rows x columns, row by row
  std::vector<std::string> links;
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  std::uint32_t cursor_column = 0;
  std::uint32_t display_offset = 0;
  std::uint32_t history_size = 0;
  std::array<std::optional<vt::Rgb>, vt::named::kCount> colors{};
  // Of `colors`, set with them: every row's key holds it, and the table is long.
  std::uint64_t colors_hash = 0;
  bool cursor_blinking = false;
  vt::CursorShape cursor_shape = vt::CursorShape::Block;
  // Per row, a hash of its cells as they show (the painter's cache key starts from it).
  std::vector<std::uint64_t> row_hashes;
  // What the next snapshot compares with, to rebuild only the rows that changed: the terminal's
  // cells these rows were made from, and per row whether nothing but those cells shaped it
  // (no side entries, selection, find mark, link or highlight).
  std::vector<vt::Cell> source;
  std::vector<std::uint8_t> plain_rows;
  // The engine's damage: the grid these rows came from and the mark taken then, so that the
  // next snapshot of the live screen rebuilds only the lines written since, without a compare.
  std::uint64_t grid_id = 0;
  std::uint64_t damage_mark = 0;
  // Whether the screen may hold a link's "://"; false lets the next snapshot look only at the
  // lines written since.
  bool may_link = true;
  // Per row, the columns whose cells show other than in `previous` (empty: none); the whole
  // row where more than its cells could have changed it or there was no `previous`.
  std::vector<ColumnSpan> changed_columns;

  const RenderCell& at(std::uint32_t row, std::uint32_t column) const { return cells[row * columns + column]; }
};

struct TerminalLink {
  vt::Point start;
  vt::Point end;  // inclusive
  std::string url;
  bool operator==(const TerminalLink&) const = default;
};

// The link pattern, compiled once per engine; it has no capital letter, so it ignores case.
inline constexpr std::string_view kLinkPattern = R"(https?://[a-z0-9\-._~:/?#\[\]@!$&'()*+,;=%]+)";

class LinkSearch {
 public:
  LinkSearch();
  const vt::RegexSearch& search() const { return search_; }

 private:
  vt::RegexSearch search_;
};

// The matches as links, with the punctuation a sentence put after a URL trimmed.
std::vector<TerminalLink> find_terminal_links(const vt::Terminal& term, const std::vector<vt::Match>& matches);

// `find` is revalidated (its current match follows the output). The rows of `previous` (the
// last snapshot, given up) that nothing changed are kept as they are: a typed key rebuilds one
// row, not the screen.
VisibleContent snapshot_visible_rows(const vt::Terminal& term, FindState* find, const LinkSearch& links,
                                     const settings::CompiledHighlightRules* rules, VisibleContent previous = {});

// FNV-1a over the bytes of `v`, the mixing of the row hashes and the painter's keys.
inline void mix_hash(std::uint64_t& h, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) {
    h ^= (v >> (i * 8)) & 0xff;
    h *= 1099511628211ull;
  }
}
inline constexpr std::uint64_t kHashBasis = 1469598103934665603ull;

// The hash of one row's cells as they show: text, colours, flags and marks, whether a cell is
// part of a link (not which: the painter adds the hovered one).
std::uint64_t row_content_hash(const VisibleContent& content, std::uint32_t row);

}  // namespace korvane::terminal
