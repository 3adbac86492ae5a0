/*
 * Turns grid rows into UTF-8 text, runs RE2 over it and maps the byte range of each match back to
 * cells. build_line() joins the rows of one wrapped line into a single string and notes, for each
 * cell it keeps, the byte offset and the grid point; cell_at() goes the other way. matches() walks
 * such lines from top to bottom and reuses one buffer, while match_at() builds just the line
 * around the given point.
 */
#include "vt/search.h"

#include <re2/re2.h>

#include <algorithm>

#include "vt/terminal.h"
#include "vt/utf8.h"

namespace korvane::vt {
namespace {

// The text of one logical line and where each of its cells begins.
struct LineText {
  std::string text;
  // Entry i belongs to the same cell as entry i of `points`; the offsets ascend, which the binary
  // search in cell_at() needs.
  std::vector<uint32_t> offsets;  // byte offset of each cell's text
  std::vector<Point> points;
  int first_line = 0;
  int last_line = 0;
};

int logical_start(const Terminal& t, int line) {
  while (line > t.topmost_line() && t.row_wrapped(line - 1)) --line;
  return line;
}

void build_line(const Terminal& t, int first, LineText& lt) {
  lt.text.clear();
  lt.offsets.clear();
  lt.points.clear();
  lt.first_line = first;
  const int cols = t.columns();
  int line = first;
  for (;;) {
    const Row& r = t.row(line);
    for (int col = 0; col < cols; ++col) {
      const Cell& c = r.cells[size_t(col)];
      // A spacer gets no entry, so a wide character counts once, at its first cell: one at columns
      // 5 and 6 ends a match at column 5.
      if (c.flags & flags::kSpacers) continue;
      lt.offsets.push_back(uint32_t(lt.text.size()));
      lt.points.push_back({line, col});
      append_utf8(lt.text, c.ch);
      if (c.extra != 0) {
        for (char32_t z : t.zero_width({line, col})) append_utf8(lt.text, z);
      }
    }
    if (!r.wrapped() || line == t.bottommost_line()) break;
    ++line;
  }
  lt.last_line = line;
}

// The cell whose text holds byte `b`.
size_t cell_at(const LineText& lt, size_t b) {
  // The first offset past `b` belongs to the next cell, so the one before it holds the byte. With
  // offsets 0, 1, 4 and b = 2 the search lands on index 2 and the answer is 1.
  auto it = std::upper_bound(lt.offsets.begin(), lt.offsets.end(), uint32_t(b));
  return size_t(it - lt.offsets.begin()) - 1;
}

}  // namespace

RegexSearch::RegexSearch(std::unique_ptr<re2::RE2> re) : re_(std::move(re)) {}
RegexSearch::RegexSearch(RegexSearch&&) noexcept = default;
RegexSearch& RegexSearch::operator=(RegexSearch&&) noexcept = default;
RegexSearch::~RegexSearch() = default;

std::expected<RegexSearch, SearchError> RegexSearch::compile(std::string_view pattern, bool case_insensitive) {
  RE2::Options opts;
  opts.set_case_sensitive(!case_insensitive);
  opts.set_log_errors(false);
  opts.set_encoding(RE2::Options::EncodingUTF8);
  auto re = std::make_unique<re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), opts);
  if (!re->ok()) return std::unexpected(SearchError{re->error()});
  return RegexSearch(std::move(re));
}

std::vector<Match> RegexSearch::matches(const Terminal& t, Point from, Point to) const {
  std::vector<Match> out;
  from.line = std::max(from.line, t.topmost_line());
  to.line = std::min(to.line, t.bottommost_line());
  LineText lt;
  // Backs up to the head of the wrapped line, so a match that begins above `from` still uses up
  // its text; it is then skipped by its start below.
  int line = logical_start(t, from.line);
  while (line <= to.line) {
    build_line(t, line, lt);
    size_t pos = 0;
    re2::StringPiece text(lt.text);
    re2::StringPiece m;
    while (pos <= lt.text.size() && re_->Match(text, pos, lt.text.size(), RE2::UNANCHORED, &m, 1)) {
      size_t b = size_t(m.data() - lt.text.data());
      size_t e = b + m.size();
      if (m.empty()) {
        // Empty matches mark no cell; step over one character.
        pos = b + 1;
        while (pos < lt.text.size() && (uint8_t(lt.text[pos]) & 0xc0) == 0x80) ++pos;
        continue;
      }
      Match match{lt.points[cell_at(lt, b)], lt.points[cell_at(lt, e - 1)]};
      pos = e;
      if (match.start < from) continue;
      // Matches come in grid order, so the first one past `to` ends the whole search.
      if (to < match.start) return out;
      out.push_back(match);
    }
    line = lt.last_line + 1;
  }
  return out;
}

std::vector<Match> RegexSearch::all_matches(const Terminal& t) const {
  return matches(t, {t.topmost_line(), 0}, {t.bottommost_line(), t.columns() - 1});
}

std::optional<Match> RegexSearch::match_at(const Terminal& t, Point start) const {
  if (start.line < t.topmost_line() || start.line > t.bottommost_line()) return std::nullopt;
  LineText lt;
  build_line(t, logical_start(t, start.line), lt);
  auto it = std::find(lt.points.begin(), lt.points.end(), start);
  if (it == lt.points.end()) return std::nullopt;
  size_t b = lt.offsets[size_t(it - lt.points.begin())];
  re2::StringPiece text(lt.text);
  re2::StringPiece m;
  if (!re_->Match(text, b, lt.text.size(), RE2::ANCHOR_START, &m, 1) || m.empty()) return std::nullopt;
  return Match{start, lt.points[cell_at(lt, b + m.size() - 1)]};
}

}  // namespace korvane::vt
