#include "terminal/visible_rows.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "terminal/highlight.h"
#include "vt/utf8.h"

namespace korvane::terminal {
namespace {

vt::Point next_point(const vt::Terminal& term, vt::Point p) {
  if (p.column + 1 < term.columns()) return {p.line, p.column + 1};
  return {p.line + 1, 0};
}

vt::Point previous_point(const vt::Terminal& term, vt::Point p) {
  if (p.column > 0) return {p.line, p.column - 1};
  return {p.line - 1, term.columns() - 1};
}

bool in_match(const vt::Match& m, vt::Point p) {
  return m.start <= p && p <= m.end;
}

bool is_web_link(std::string_view uri) {
  auto lower_prefix = [&](std::string_view prefix) {
    if (uri.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(uri[i])) != prefix[i]) return false;
    return true;
  };
  return lower_prefix("http://") || lower_prefix("https://");
}

// The selection as the painter shows it: a block cursor standing on a corner of the
// selection does not show that cell selected.
bool shown_selected(const vt::SelectionRange& range, vt::Point p, vt::Point cursor, vt::CursorShape shape) {
  if (!range.contains(p)) return false;
  if (shape != vt::CursorShape::Block || p != cursor) return true;
  if (p == range.start || p == range.end) return false;
  if (range.is_block &&
      (p == vt::Point{range.start.line, range.end.column} || p == vt::Point{range.end.line, range.start.column}))
    return false;
  return true;
}

}  // namespace

LinkSearch::LinkSearch() : search_(*vt::RegexSearch::compile(kLinkPattern, true)) {}

std::vector<TerminalLink> find_terminal_links(const vt::Terminal& term, const std::vector<vt::Match>& matches) {
  std::vector<TerminalLink> links;
  for (const vt::Match& m : matches) {
    std::u32string text;
    for (vt::Point p = m.start; p <= m.end; p = next_point(term, p)) {
      const vt::Cell& c = term.cell(p);
      if (c.flags & vt::flags::kSpacers) continue;
      text.push_back(c.ch);
      for (char32_t z : term.zero_width(p)) text.push_back(z);
    }
    std::size_t removed = 0;
    while (!text.empty()) {
      char32_t last = text.back();
      if (std::u32string_view(U".,;:!?'\"*").find(last) != std::u32string_view::npos) {
        text.pop_back();
        ++removed;
        continue;
      }
      if (last == U')' || last == U']') {
        char32_t open = last == U')' ? U'(' : U'[';
        auto opens = std::count(text.begin(), text.end(), open);
        auto closes = std::count(text.begin(), text.end(), last);
        if (opens < closes) {
          text.pop_back();
          ++removed;
          continue;
        }
      }
      break;
    }
    auto scheme = text.find(U"://");
    if (scheme == std::u32string::npos || scheme + 3 >= text.size()) continue;
    vt::Point end = m.end;
    for (std::size_t i = 0; i < removed; ++i) end = previous_point(term, end);
    if (end.line < term.topmost_line()) end = {term.topmost_line(), 0};
    if (end.line > term.bottommost_line()) end = {term.bottommost_line(), term.columns() - 1};
    std::string url;
    for (char32_t c : text) vt::append_utf8(url, c);
    links.push_back({m.start, end, std::move(url)});
  }
  return links;
}

namespace {

// Every link holds "://": most screens hold none, and their text need not be built to know it.
// Between runs the look goes from colon to colon, the cells between could not start one. Looks
// at the lines start..end, whole wrapped lines.
bool may_hold_link(const vt::Terminal& term, int start, int end) {
  const int cols = term.columns();
  int seen = 0;  // of ":", "/", "/" in a row, spacers skipped, across wrapped rows
  for (int line = start; line <= end; ++line) {
    const vt::Row& row = term.row(line);
    const vt::Cell* whole = row.cells.whole();
    for (int c = 0; c < cols; ++c) {
      if (seen == 0) {
        if (whole)
          while (c < cols && whole[c].ch != U':') ++c;
        else
          while (c < cols && row.cells[std::size_t(c)].ch != U':') ++c;
        if (c == cols) break;
      }
      const vt::Cell cell = row.cells[std::size_t(c)];
      if (cell.flags & vt::flags::kSpacers) continue;
      if (cell.ch == U':')
        seen = 1;
      else if (cell.ch == U'/' && seen > 0)
        seen += 1;
      else
        seen = 0;
      if (seen == 3) return true;
      // A combining mark breaks the run, as it does in the line's text.
      if (cell.extra != 0 && !term.zero_width({line, c}).empty()) seen = 0;
    }
    if (!row.wrapped()) seen = 0;
  }
  return false;
}

bool may_hold_link(const vt::Terminal& term) {
  const auto [start, end] = visible_search_lines(term);
  return may_hold_link(term, start, end);
}

// As may_hold_link over the screen, of which only the lines `changed` marks were written since
// a look found no link: a "://" lies within one wrapped line, and only the wrapped lines that
// hold a changed line can hold a new one.
bool may_hold_new_link(const vt::Terminal& term, const std::vector<std::uint8_t>& changed) {
  const auto [first, last] = visible_search_lines(term);
  const int rows = int(changed.size());
  for (int r = 0; r < rows; ++r) {
    if (!changed[std::size_t(r)]) continue;
    int start = r, end = r;
    while (start > first && term.row_wrapped(start - 1)) --start;
    while (end < last && term.row_wrapped(end)) ++end;
    if (may_hold_link(term, start, end)) return true;
    r = std::max(r, end);
  }
  return false;
}

// The rows that something beside their own cells marks: selection, find matches, links, highlight rules.
std::vector<std::uint8_t> overlaid_rows(int rows, int offset, const std::optional<vt::SelectionRange>& selection,
                                        const std::vector<vt::Match>& find_matches,
                                        const std::optional<vt::Match>& current, const std::vector<TerminalLink>& links,
                                        const std::vector<std::optional<std::uint32_t>>& marks, int cols) {
  std::vector<std::uint8_t> out(std::size_t(rows), 0);
  if (out.empty()) return out;
  auto lines = [&](int first, int last) {
    for (int r = std::max(first + offset, 0); r <= std::min(last + offset, rows - 1); ++r) out[std::size_t(r)] = 1;
  };
  if (selection) lines(selection->start.line, selection->end.line);
  for (const auto& m : find_matches) lines(m.start.line, m.end.line);
  if (current) lines(current->start.line, current->end.line);
  for (const auto& l : links) lines(l.start.line, l.end.line);
  for (std::size_t i = 0; i < marks.size(); ++i)
    if (marks[i]) out[std::min(i / std::size_t(std::max(cols, 1)), out.size() - 1)] = 1;
  return out;
}

}  // namespace

std::uint64_t row_content_hash(const VisibleContent& content, std::uint32_t row) {
  std::uint64_t h = kHashBasis;
  for (std::uint32_t c = 0; c < content.columns; ++c) {
    const RenderCell& cell = content.at(row, c);
    for (unsigned char ch : cell.text) {
      h ^= ch;
      h *= 1099511628211ull;
    }
    mix_hash(h, (std::uint64_t(cell.fg.bits()) << 32) | cell.bg.bits());
    if (cell.underline != vt::kNoUnderlineColor) mix_hash(h, cell.underline.bits());
    mix_hash(h, std::uint64_t(cell.flags) | (std::uint64_t(cell.selected) << 16) |
                    (std::uint64_t(cell.find_mark) << 17) |
                    (cell.highlight ? (std::uint64_t(*cell.highlight) << 24) | (1ull << 56) : 0));
    if (cell.link) mix_hash(h, 1);
  }
  return h;
}

namespace {

// The screen's frame: its size, offset, colours and cursor.
vt::Point snapshot_frame(const vt::Terminal& term, VisibleContent& out) {
  const int rows = term.screen_lines();
  const int offset = term.display_offset();
  out.rows = std::uint32_t(rows);
  out.columns = std::uint32_t(term.columns());
  out.display_offset = std::uint32_t(offset);
  out.history_size = std::uint32_t(term.history_size());
  out.colors = term.color_overrides();
  out.colors_hash = kHashBasis;
  for (std::size_t i = 0; i < out.colors.size(); ++i)
    if (const auto& o = out.colors[i])
      mix_hash(out.colors_hash,
               (std::uint64_t(i) << 24) | (std::uint64_t(o->r) << 16) | (std::uint64_t(o->g) << 8) | o->b);
  vt::Point cursor = term.cursor().point;
  if (cursor.column > 0 && (term.cell(cursor).flags & vt::flags::kWideCharSpacer)) --cursor.column;
  const vt::CursorStyle style = term.cursor_style();
  out.cursor_blinking = style.blinking;
  out.cursor_shape = (term.mode() & vt::mode::kShowCursor) ? style.shape : vt::CursorShape::Hidden;
  out.cursor_column = std::uint32_t(cursor.column);
  if (int r = cursor.line + offset; r >= 0 && r < rows) out.cursor_row = std::uint32_t(r);
  return cursor;
}

// What marks cells beside their own contents.
struct Overlays {
  std::optional<vt::SelectionRange> selection;
  std::vector<vt::Match> find_matches;
  std::optional<vt::Match> current;
  std::vector<TerminalLink> links;
  std::vector<std::optional<std::uint32_t>> marks;  // highlight colours, cell by cell
};

void read_find(const vt::Terminal& term, FindState* find, Overlays& overlays) {
  if (!find) return;
  revalidate_find_match(*find, term);
  if (!find->search) return;
  overlays.find_matches = visible_regex_matches(term, *find->search);
  overlays.current = find->current;
}

// Whether the last snapshot's rows can be kept where their cells did not change.
bool may_reuse(const VisibleContent& previous, const VisibleContent& out, std::size_t count) {
  const auto rows = std::size_t(out.rows);
  return previous.rows == out.rows && previous.columns == out.columns && previous.cells.size() == count &&
         previous.source.size() == count && previous.row_hashes.size() == rows && previous.plain_rows.size() == rows;
}

// The rows written since the last snapshot, where the engine's damage tells; else all.
std::vector<std::uint8_t> changed_rows(const vt::Grid& grid, const VisibleContent& previous, bool damage_known,
                                       int rows) {
  std::vector<std::uint8_t> changed(std::size_t(rows), 1);
  if (damage_known)
    for (int r = 0; r < rows; ++r) changed[std::size_t(r)] = grid.changed_since(r, previous.damage_mark);
  return changed;
}

// Walks the matches and links in screen order, as the cells are built one after another.
struct CellMarker {
  const vt::Terminal& term;
  const Overlays& overlays;
  vt::Point cursor;
  std::size_t next_match = 0;
  std::size_t next_link = 0;
  std::optional<std::uint32_t> link_id;  // of links[next_link], once listed
  std::vector<std::pair<std::shared_ptr<const vt::Hyperlink>, std::uint32_t>> osc8_ids;

  void mark_find(RenderCell& rc, vt::Point p) {
    const auto& matches = overlays.find_matches;
    while (next_match < matches.size() && matches[next_match].end < p) ++next_match;
    if (overlays.current && in_match(*overlays.current, p)) {
      rc.find_mark = 2;
    } else if (next_match < matches.size() && in_match(matches[next_match], p)) {
      rc.find_mark = 1;
    }
  }

  // A link of the cell's own (OSC 8) first, else a link found in the text.
  void mark_link(RenderCell& rc, const vt::Cell& cell, vt::Point p, std::vector<std::string>& urls) {
    // A link lives in the row's side entries: a cell without one has none to look up.
    auto osc8 = cell.extra != 0 ? term.hyperlink_ref(p) : nullptr;
    if (osc8 && is_web_link(osc8->uri)) {
      auto known = std::find_if(osc8_ids.begin(), osc8_ids.end(), [&](const auto& e) {
        return e.first == osc8 || (e.first->id == osc8->id && e.first->uri == osc8->uri);
      });
      if (known != osc8_ids.end()) {
        rc.link = known->second;
      } else {
        rc.link = std::uint32_t(urls.size());
        urls.push_back(osc8->uri);
        osc8_ids.emplace_back(osc8, *rc.link);
      }
      return;
    }
    const auto& links = overlays.links;
    while (next_link < links.size() && links[next_link].end < p) {
      ++next_link;
      link_id.reset();
    }
    if (next_link < links.size() && links[next_link].start <= p && p <= links[next_link].end) {
      if (!link_id) {
        link_id = std::uint32_t(urls.size());
        urls.push_back(links[next_link].url);
      }
      rc.link = link_id;
    }
  }

  RenderCell build(const vt::Cell& cell, vt::Point p, std::size_t index, VisibleContent& out) {
    RenderCell rc;
    vt::append_utf8(rc.text, cell.ch);
    if (cell.extra != 0) {
      for (char32_t z : term.zero_width(p)) vt::append_utf8(rc.text, z);
      if (auto underline = term.underline_color(p)) rc.underline = *underline;
    }
    rc.fg = cell.fg;
    rc.bg = cell.bg;
    rc.flags = cell.flags;
    if (overlays.selection) rc.selected = shown_selected(*overlays.selection, p, cursor, out.cursor_shape);
    mark_find(rc, p);
    mark_link(rc, cell, p, out.links);
    if (index < overlays.marks.size()) rc.highlight = overlays.marks[index];
    return rc;
  }
};

// The row's cells copied into `kept`: whether any has side entries, and of a row that showed
// only its cells, the columns whose cells differ.
std::pair<bool, ColumnSpan> copy_row(const vt::Row& row, vt::Cell* kept, int cols, bool plain_before) {
  const vt::Cell* whole = row.cells.whole();
  bool extras = false;
  ColumnSpan differs{1, 0};
  for (int c = 0; c < cols; ++c) {
    const vt::Cell cell = whole ? whole[c] : row.cells[std::size_t(c)];
    extras |= cell.extra != 0;
    if (plain_before && std::memcmp(&cell, &kept[c], sizeof(vt::Cell)) != 0) {
      if (differs.empty()) differs.first = std::uint32_t(c);
      differs.last = std::uint32_t(c);
    }
    kept[c] = cell;
  }
  return {extras, differs};
}

// A wide character and its spacer show one selection and one find mark.
void join_wide_marks(RenderCell* row, int cols) {
  for (int c = 0; c + 1 < cols; ++c) {
    RenderCell& a = row[c];
    RenderCell& b = row[c + 1];
    if ((a.flags & vt::flags::kWideChar) && (b.flags & vt::flags::kWideCharSpacer)) {
      a.selected = b.selected = a.selected || b.selected;
      a.find_mark = b.find_mark = std::max(a.find_mark, b.find_mark);
    }
  }
}

struct RowInputs {
  const VisibleContent& previous;
  bool reuse;
  const std::vector<std::uint8_t>& changed;
  const std::vector<std::uint8_t>& overlaid;
};

// One screen row: kept as it was where nothing changed it, else rebuilt where its cells differ.
void snapshot_row(const vt::Terminal& term, int r, const RowInputs& in, CellMarker& marker, VisibleContent& out) {
  const int cols = int(out.columns);
  const int line = r - int(out.display_offset);
  const auto at = std::size_t(r);
  const vt::Row& row = term.row(line);
  const std::size_t first = at * std::size_t(cols);
  vt::Cell* kept = out.source.data() + first;
  // A row that showed only its own cells and still holds the same ones keeps all it had: one
  // compare of the row, as a typed key changes one row of the screen.
  const vt::Cell* whole = row.cells.whole();
  const bool plain_before = in.reuse && in.previous.plain_rows[at] && !in.overlaid[at];
  // A line nothing wrote since keeps its cells: not even the compare of the row.
  ColumnSpan& span = out.changed_columns[at];
  if ((plain_before && !in.changed[at]) ||
      (whole && plain_before && std::memcmp(whole, kept, std::size_t(cols) * sizeof(vt::Cell)) == 0)) {
    out.plain_rows[at] = 1;
    out.row_hashes[at] = in.previous.row_hashes[at];
    span = {1, 0};
    return;
  }
  const auto [extras, differs] = copy_row(row, kept, cols, plain_before);
  out.plain_rows[at] = !extras && !in.overlaid[at];
  // Shown from its cells alone, before and now: only the cells that differ show otherwise.
  if (plain_before && out.plain_rows[at]) span = differs;
  if (plain_before && differs.empty() && !extras) {
    out.row_hashes[at] = in.previous.row_hashes[at];
    return;
  }
  // The cells of such a row that did not change show as they did: a typed key rebuilds one
  // cell, not the row.
  const bool kept_around = plain_before && out.plain_rows[at];
  const int rebuilt_end = kept_around ? int(differs.last) + 1 : cols;
  for (int c = kept_around ? int(differs.first) : 0; c < rebuilt_end; ++c) {
    const std::size_t index = first + std::size_t(c);
    out.cells[index] = marker.build(out.source[index], {line, c}, index, out);
  }
  join_wide_marks(out.cells.data() + first, cols);
  out.row_hashes[at] = row_content_hash(out, std::uint32_t(r));
}

}  // namespace

VisibleContent snapshot_visible_rows(const vt::Terminal& term, FindState* find, const LinkSearch& link_search,
                                     const settings::CompiledHighlightRules* rules, VisibleContent previous) {
  VisibleContent out;
  const vt::Point cursor = snapshot_frame(term, out);
  const int rows = int(out.rows);
  const int cols = int(out.columns);
  const int offset = int(out.display_offset);

  Overlays overlays;
  overlays.selection = term.selection_range();
  read_find(term, find, overlays);

  const std::size_t count = std::size_t(rows) * std::size_t(cols);
  const bool reuse = may_reuse(previous, out, count);
  const vt::Grid& grid = term.grid();
  out.grid_id = grid.id();
  out.damage_mark = grid.take_damage_mark();
  // The live screen as the last snapshot saw it, but for the lines written since.
  const bool damage_known = reuse && offset == 0 && previous.display_offset == 0 && previous.grid_id == out.grid_id;
  const std::vector<std::uint8_t> changed = changed_rows(grid, previous, damage_known, rows);

  out.may_link = damage_known && !previous.may_link ? may_hold_new_link(term, changed) : may_hold_link(term);
  if (out.may_link) overlays.links = find_terminal_links(term, visible_regex_matches(term, link_search.search()));
  if (rules) overlays.marks = visible_highlight_colors(term, *rules);

  if (reuse) {
    out.cells = std::move(previous.cells);
    out.source = std::move(previous.source);
  } else {
    out.cells.resize(count);
    out.source.resize(count);
  }
  out.row_hashes.resize(std::size_t(rows));
  out.plain_rows.resize(std::size_t(rows));
  const ColumnSpan whole_row{0, std::uint32_t(std::max(cols, 1) - 1)};
  out.changed_columns.assign(std::size_t(rows), whole_row);
  const auto overlaid = overlaid_rows(rows, offset, overlays.selection, overlays.find_matches, overlays.current,
                                      overlays.links, overlays.marks, cols);

  CellMarker marker{term, overlays, cursor};
  const RowInputs inputs{previous, reuse, changed, overlaid};
  for (int r = 0; r < rows; ++r) snapshot_row(term, r, inputs, marker, out);
  return out;
}

}  // namespace korvane::terminal
