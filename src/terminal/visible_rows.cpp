#include "terminal/visible_rows.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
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

VisibleContent snapshot_visible_rows(const vt::Terminal& term, FindState* find, const LinkSearch& link_search,
                                     const settings::CompiledHighlightRules* rules) {
  VisibleContent out;
  const int rows = term.screen_lines();
  const int cols = term.columns();
  const int offset = term.display_offset();
  out.rows = std::uint32_t(rows);
  out.columns = std::uint32_t(cols);
  out.display_offset = std::uint32_t(offset);
  out.history_size = std::uint32_t(term.history_size());
  out.colors = term.color_overrides();

  vt::Point cursor = term.cursor().point;
  if (cursor.column > 0 && (term.cell(cursor).flags & vt::flags::kWideCharSpacer)) --cursor.column;
  const vt::CursorStyle style = term.cursor_style();
  out.cursor_blinking = style.blinking;
  out.cursor_shape = (term.mode() & vt::mode::kShowCursor) ? style.shape : vt::CursorShape::Hidden;
  out.cursor_column = std::uint32_t(cursor.column);
  if (int r = cursor.line + offset; r >= 0 && r < rows) out.cursor_row = std::uint32_t(r);

  const auto selection = term.selection_range();

  std::vector<vt::Match> find_matches;
  std::optional<vt::Match> current;
  if (find) {
    revalidate_find_match(*find, term);
    if (find->search) {
      find_matches = visible_regex_matches(term, *find->search);
      current = find->current;
    }
  }

  const auto links = find_terminal_links(term, visible_regex_matches(term, link_search.search()));

  std::vector<std::optional<std::uint32_t>> marks;
  if (rules) marks = visible_highlight_colors(term, *rules);

  out.cells.resize(std::size_t(rows) * std::size_t(cols));
  std::size_t next_match = 0;
  std::size_t next_link = 0;
  std::optional<std::uint32_t> link_id;  // of links[next_link], once listed
  std::vector<std::pair<std::shared_ptr<const vt::Hyperlink>, std::uint32_t>> osc8_ids;

  for (int r = 0; r < rows; ++r) {
    const int line = r - offset;
    const vt::Row& row = term.row(line);
    for (int c = 0; c < cols; ++c) {
      const vt::Point p{line, c};
      const vt::Cell& cell = row.cells[std::size_t(c)];
      RenderCell& rc = out.cells[std::size_t(r) * std::size_t(cols) + std::size_t(c)];
      vt::append_utf8(rc.text, cell.ch);
      if (cell.extra != 0)
        for (char32_t z : term.zero_width(p)) vt::append_utf8(rc.text, z);
      rc.fg = cell.fg;
      rc.bg = cell.bg;
      rc.flags = cell.flags;
      if (selection) rc.selected = shown_selected(*selection, p, cursor, out.cursor_shape);

      while (next_match < find_matches.size() && find_matches[next_match].end < p) ++next_match;
      if (current && in_match(*current, p)) {
        rc.find_mark = 2;
      } else if (next_match < find_matches.size() && in_match(find_matches[next_match], p)) {
        rc.find_mark = 1;
      }

      // A link lives in the row's side entries: a cell without one has none to look up.
      auto osc8 = cell.extra != 0 ? term.hyperlink_ref(p) : nullptr;
      if (osc8 && is_web_link(osc8->uri)) {
        auto known = std::find_if(osc8_ids.begin(), osc8_ids.end(), [&](const auto& e) {
          return e.first == osc8 || (e.first->id == osc8->id && e.first->uri == osc8->uri);
        });
        if (known != osc8_ids.end()) {
          rc.link = known->second;
        } else {
          rc.link = std::uint32_t(out.links.size());
          out.links.push_back(osc8->uri);
          osc8_ids.emplace_back(osc8, *rc.link);
        }
      } else {
        while (next_link < links.size() && links[next_link].end < p) {
          ++next_link;
          link_id.reset();
        }
        if (next_link < links.size() && links[next_link].start <= p && p <= links[next_link].end) {
          if (!link_id) {
            link_id = std::uint32_t(out.links.size());
            out.links.push_back(links[next_link].url);
          }
          rc.link = link_id;
        }
      }

      std::size_t mark_index = std::size_t(c) + std::size_t(r) * std::size_t(cols);
      if (mark_index < marks.size()) rc.highlight = marks[mark_index];
    }
    // A wide character and its spacer show one selection and one find mark.
    for (int c = 0; c + 1 < cols; ++c) {
      RenderCell& a = out.cells[std::size_t(r) * std::size_t(cols) + std::size_t(c)];
      RenderCell& b = out.cells[std::size_t(r) * std::size_t(cols) + std::size_t(c) + 1];
      if ((a.flags & vt::flags::kWideChar) && (b.flags & vt::flags::kWideCharSpacer)) {
        a.selected = b.selected = a.selected || b.selected;
        a.find_mark = b.find_mark = std::max(a.find_mark, b.find_mark);
      }
    }
  }
  return out;
}

}  // namespace korvane::terminal
