/*
 * Turns a find query into a literal regex search, chooses one of its matches as the current one
 * and scrolls the view to it. Lines count from the top of the screen and history lines are
 * negative, so at display offset o the view spans -o to rows - 1 - o. Running and stepping both
 * end in focus(), which stores count, match and pushed-row counter together. Output moves text up
 * after that, so a step first shifts the stored match and checks it against the terminal.
 */
#include "terminal/find.h"

#include <algorithm>

#include <re2/re2.h>

#include "base/unicode.h"
#include "terminal/line_text.h"
#include "vt/utf8.h"

namespace korvane::terminal {
namespace {

void focus(FindState& state, vt::Terminal& term, std::optional<vt::Match> choice, std::optional<std::size_t> index,
           std::size_t count) {
  state.match_count = count;
  // Taken together with the match: revalidate_find_match() shifts by the rows pushed since this
  // value.
  state.recorded_pushed = term.history_pushed();
  state.current = choice;
  state.current_index = choice ? index : std::nullopt;
  if (!choice) return;
  const int rows = term.screen_lines();
  const int offset = term.display_offset();
  const int line = choice->start.line;
  const int top = -offset;
  const int bottom = rows - 1 - offset;
  // Scrolls only when the match starts outside the view, and then just far enough. With 10 rows at
  // offset 20 the view is -20 to -11: line -25 gives offset 25 and lands on the top row, line -5
  // gives offset 14 and lands on the bottom row.
  if (line < top) {
    term.set_display_offset(std::clamp(-line, 0, term.history_size()));
  } else if (line > bottom) {
    term.set_display_offset(std::clamp(rows - 1 - line, 0, term.history_size()));
  }
}

}  // namespace

std::string escape_find_query(std::string_view query) {
  static constexpr std::string_view kSpecial = "\\.+*?()|[]{}^$#&-~";
  std::string out;
  for (char c : query) {
    // Bytes of multi-byte characters are not in the list and pass through unchanged.
    if (kSpecial.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

bool has_upper_case(std::string_view query) {
  std::size_t pos = 0;
  while (pos < query.size()) {
    auto c = base::decode_utf8(query, pos);
    if (!c) {
      ++pos;
      continue;
    }
    if (*c >= U'A' && *c <= U'Z') return true;
    if (*c >= 0x80) {
      // Upper case outside ASCII: RE2's Unicode class \p{Lu}.
      std::string one;
      vt::append_utf8(one, *c);
      // Static, so the pattern is compiled once, at the first non-ASCII character.
      static const RE2 upper("\\p{Lu}");
      if (RE2::FullMatch(one, upper)) return true;
    }
  }
  return false;
}

std::optional<vt::RegexSearch> build_find_search(std::string_view query) {
  if (query.empty()) return std::nullopt;
  // The second argument asks for case folding: "error" also finds "ERROR", "Error" finds only
  // itself.
  auto search = vt::RegexSearch::compile(escape_find_query(query), !has_upper_case(query));
  if (!search) return std::nullopt;
  return std::move(*search);
}

void run_find(FindState& state, std::string_view query, vt::Terminal& term) {
  state.query = std::string(query);
  state.search = build_find_search(query);
  if (!state.search) {
    state.current.reset();
    state.current_index.reset();
    state.match_count = 0;
    return;
  }
  const auto all = state.search->all_matches(term);
  const int offset = term.display_offset();
  const vt::Point view_top{-offset, 0};
  const vt::Point view_end{term.screen_lines() - 1 - offset, term.columns() - 1};
  std::optional<std::size_t> first_in_view, last_before_end;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The start line decides, so a match that only ends in the view is not counted as in it. The
    // index may lie below the view, hence the test against view_end afterwards.
    if (!first_in_view && all[i].start.line >= view_top.line) first_in_view = i;
    if (all[i].start <= view_end) last_before_end = i;
  }
  std::optional<std::size_t> choice;
  if (first_in_view && all[*first_in_view].start <= view_end) {
    choice = first_in_view;
  } else if (last_before_end) {
    // No match starts in the view: take the nearest one above it, or the first of all when every
    // match lies below.
    choice = last_before_end;
  } else if (!all.empty()) {
    choice = 0;
  }
  focus(state, term, choice ? std::optional(all[*choice]) : std::nullopt, choice, all.size());
}

void revalidate_find_match(FindState& state, const vt::Terminal& term) {
  const std::uint64_t pushed = term.history_pushed();
  const std::uint64_t d = pushed - state.recorded_pushed;
  state.recorded_pushed = pushed;
  if (!state.search || !state.current) return;
  vt::Match m = *state.current;
  const auto shift = std::int64_t(d);
  // The floor keeps the 64-bit result within int before the cast.
  m.start.line = int(std::max<std::int64_t>(m.start.line - shift, INT32_MIN / 2));
  m.end.line = int(std::max<std::int64_t>(m.end.line - shift, INT32_MIN / 2));
  // Checked before match_at(), since the row may have dropped out of the scrollback.
  bool valid = m.start.line >= term.topmost_line();
  if (valid) {
    auto again = state.search->match_at(term, m.start);
    // Start and end must both agree, so a match of another length at the same place does not
    // count.
    valid = again && *again == m;
  }
  if (valid) {
    state.current = m;
  } else {
    // Search and count stay, so the next step can still choose a match from the view.
    state.current.reset();
    state.current_index.reset();
  }
}

void step_find(FindState& state, bool down, vt::Terminal& term) {
  // Must come before the lookup below, which compares with matches at their present lines.
  revalidate_find_match(state, term);
  if (!state.search) return;
  const auto all = state.search->all_matches(term);
  const int offset = term.display_offset();
  const vt::Point view_end{term.screen_lines() - 1 - offset, term.columns() - 1};
  std::optional<std::size_t> at;
  if (state.current) {
    auto it = std::find(all.begin(), all.end(), *state.current);
    if (it != all.end()) at = std::size_t(it - all.begin());
  }
  std::optional<std::size_t> choice;
  if (!all.empty()) {
    if (at) {
      // Wraps at both ends: with three matches 2 steps down to 0 and 0 steps up to 2. Zero is
      // handled apart because the index is unsigned.
      choice = down ? (*at + 1) % all.size() : (*at == 0 ? all.size() - 1 : *at - 1);
    } else if (down) {
      // Without a current match, down takes the first match from the view's top on, else index 0;
      // up takes the last one starting no later than the view's end, else the very last.
      auto it = std::find_if(all.begin(), all.end(), [&](const vt::Match& m) { return m.start.line >= -offset; });
      choice = it == all.end() ? 0 : std::size_t(it - all.begin());
    } else {
      choice = all.size() - 1;
      for (std::size_t i = all.size(); i-- > 0;) {
        if (all[i].start <= view_end) {
          choice = i;
          break;
        }
      }
    }
  }
  focus(state, term, choice ? std::optional(all[*choice]) : std::nullopt, choice, all.size());
}

std::pair<int, int> visible_search_lines(const vt::Terminal& term) {
  // For a view top at -5 inside a line that began at -300, the search starts at -105.
  const int offset = term.display_offset();
  const int top = -offset;
  const int bottom = term.screen_lines() - 1 - offset;
  // A line that began more than 100 rows above the view is not looked at.
  return {std::max(logical_line_start(term, top, INT32_MAX), top - 100), logical_line_end(term, bottom, INT32_MAX)};
}

std::vector<vt::Match> visible_regex_matches(const vt::Terminal& term, const vt::RegexSearch& search) {
  const auto [start, end] = visible_search_lines(term);
  return search.matches(term, {start, 0}, {end, term.columns() - 1});
}

}  // namespace korvane::terminal
