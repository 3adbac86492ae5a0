#pragma once

// Find in the terminal: the query as a literal search (case-sensitive only when it holds
// an upper-case letter), the count of matches and one current match. The current match
// follows its text as output pushes rows into the scrollback, also once the scrollback is
// full and drops its oldest rows. Terminal locked for every call.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vt/search.h"
#include "vt/terminal.h"

namespace korvane::terminal {

struct FindState {
  std::string query;
  std::optional<vt::RegexSearch> search;
  std::optional<std::size_t> current_index;
  std::size_t match_count = 0;
  std::optional<vt::Match> current;
  std::uint64_t recorded_pushed = 0;  // rows pushed into the scrollback when `current` was placed
};

// The query with the 18 characters \.+*?()|[]{}^$#&-~ escaped; nothing for an empty query
// or one that does not compile.
std::optional<vt::RegexSearch> build_find_search(std::string_view query);
std::string escape_find_query(std::string_view query);
bool has_upper_case(std::string_view query);

void run_find(FindState& state, std::string_view query, vt::Terminal& term);
void step_find(FindState& state, bool down, vt::Terminal& term);
// Moves the current match with the rows pushed since it was placed, or drops it when its
// text is no longer there.
void revalidate_find_match(FindState& state, const vt::Terminal& term);

// The lines a search of the view looks at: from the start of the wrapped line at most 100 rows
// above the view's top to the end of the view's last wrapped line.
std::pair<int, int> visible_search_lines(const vt::Terminal& term);
// The matches in those lines.
std::vector<vt::Match> visible_regex_matches(const vt::Terminal& term, const vt::RegexSearch& search);

}  // namespace korvane::terminal
