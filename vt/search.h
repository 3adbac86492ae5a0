#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vt/point.h"

namespace re2 {
class RE2;
}

namespace korvane::vt {

class Terminal;

// A match's first and last cell, both inclusive.
struct Match {
  Point start;
  Point end;
  friend bool operator==(const Match&, const Match&) = default;
};

struct SearchError {
  std::string message;
};

// A regular expression over the grid's text. Rows joined by the wrap mark are searched as one line,
// so a match may run over wrapped rows but never over the end of a row that was not wrapped.
class RegexSearch {
 public:
  static std::expected<RegexSearch, SearchError> compile(std::string_view pattern, bool case_insensitive);

  RegexSearch(RegexSearch&&) noexcept;
  RegexSearch& operator=(RegexSearch&&) noexcept;
  ~RegexSearch();

  // Every match whose start lies between `from` and `to` (inclusive), in grid order; after a
  // match the search goes on at the cell after its end.
  std::vector<Match> matches(const Terminal& term, Point from, Point to) const;
  // All matches of the scrollback and the screen.
  std::vector<Match> all_matches(const Terminal& term) const;
  // The match that starts exactly at `start`, if any.
  std::optional<Match> match_at(const Terminal& term, Point start) const;

 private:
  explicit RegexSearch(std::unique_ptr<re2::RE2> re);
  std::unique_ptr<re2::RE2> re_;
};

}  // namespace korvane::vt
