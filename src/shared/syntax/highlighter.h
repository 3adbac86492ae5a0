#pragma once

// The highlighting of one text in one language: a copy of the text in UTF-16, its syntax
// tree, parsed on the first line asked for and re-parsed incrementally after each edit, and
// the styled spans of any line, from a query over that line alone.

#include "shared/syntax/span.h"

#include <tree_sitter/api.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::syntax {

struct Language;

// A line longer than this (in UTF-16 code units) is shown plain: a minified file's one line
// would otherwise cost a query over the whole file for every repaint.
inline constexpr std::size_t kLongestHighlightedLine = 20'000;

// [begin, end) in UTF-16 code units.
struct TextRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

class Highlighter {
 public:
  // A null language highlights nothing.
  explicit Highlighter(const Language* language);
  ~Highlighter();
  Highlighter(const Highlighter&) = delete;
  Highlighter& operator=(const Highlighter&) = delete;

  void set_text(std::u16string text);
  // Replaces `removed` code units at `position` with `inserted` and returns the stretches
  // of the new text whose styles may have changed, in order: the edited one and those whose
  // syntax the edit changed (a quote opened, a comment closed).
  std::vector<TextRange> edit(std::size_t position, std::size_t removed, std::u16string_view inserted);
  // The styled spans of [begin, begin + length), sorted and not overlapping, counted from
  // begin; none for a line longer than kLongestHighlightedLine.
  Spans line_spans(std::size_t begin, std::size_t length);

  const std::u16string& text() const { return text_; }
  const Language* language() const { return language_; }
  // Whether a syntax tree stands (for tests: a long line alone parses nothing).
  bool parsed() const { return tree_ != nullptr; }

 private:
  bool ensure_tree();
  TSPoint point_at(std::size_t offset) const;
  Spans query_spans(std::size_t begin, std::size_t end);
  std::string utf8_of(TSNode node) const;

  const Language* language_;
  std::u16string text_;
  TSParser* parser_ = nullptr;
  TSTree* tree_ = nullptr;
  TSQueryCursor* cursor_ = nullptr;
};

}  // namespace korvane::syntax
