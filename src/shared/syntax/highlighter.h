#pragma once

// The highlighting of one text in one language: a copy of the text in UTF-16, its syntax
// tree, parsed on the first line asked for and re-parsed incrementally after each edit, and
// the styled spans of any line, from a query over that line alone.
//
// A small text is parsed where it is asked for. A large one (a grammar may take seconds over
// megabytes) is parsed on the workers given (a ParseThreads' "korvane-syntax" threads): until
// its tree comes, lines are styled from a quick parse of the stretch around them, and edits
// go on over the tree in hand. The worker calls `on_parsed` (from its own thread); the owner
// then calls take_parsed. Without workers every text is parsed where it is asked for.

#include "shared/syntax/span.h"

#include <tree_sitter/api.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::base {
class Executor;
}

namespace korvane::syntax {

struct Language;

// A line longer than this (in UTF-16 code units) is shown plain: a minified file's one line
// would otherwise cost a query over the whole file for every repaint.
inline constexpr std::size_t kLongestHighlightedLine = 20'000;

// [begin, end) in UTF-16 code units.
struct TextRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

class Highlighter {
 public:
  // A null language highlights nothing.
  explicit Highlighter(const Language* language, std::shared_ptr<base::Executor> workers = nullptr,
                       std::function<void()> on_parsed = {});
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

  // Installs the tree a worker finished, brought up to the edits made meanwhile, and
  // returns the stretches of the text whose styles it may change.
  std::vector<TextRange> take_parsed();

  const std::u16string& text() const { return text_; }
  const Language* language() const { return language_; }

 private:
  friend struct HighlighterTree;  // the tests' look at whether a tree stands or a parse runs (testing/)
  struct Shared;
  struct Edit {
    TSInputEdit input;
    std::size_t position, removed, inserted;
  };
  bool large() const;
  bool ensure_parser();
  bool ensure_tree();
  void start_parse();
  const TSTree* preview_for(std::size_t begin, std::size_t end);
  TSPoint point_at(std::size_t offset);
  Spans query_spans(const TSTree* tree, std::size_t begin, std::size_t end);
  std::string utf8_of(TSNode node) const;

  const Language* language_;
  // Held, not borrowed: a highlighter may outlive the threads' owner, whose posts are then dropped.
  std::shared_ptr<base::Executor> workers_;
  std::u16string text_;
  TSParser* parser_ = nullptr;
  TSTree* tree_ = nullptr;
  TSQueryCursor* cursor_ = nullptr;
  // The row of the last point asked for: the next one counts line breaks from there, so
  // typing at the end of a large text does not count them all again.
  std::size_t known_offset_ = 0;
  std::uint32_t known_row_ = 0;
  // Large texts: the worker's state, whether it parses, the edits made since the text it
  // parses was copied, and the quick tree of one stretch with that stretch.
  std::shared_ptr<Shared> shared_;
  bool in_flight_ = false;
  std::vector<Edit> since_copy_;
  TSTree* preview_ = nullptr;
  TextRange preview_range_;
};

}  // namespace korvane::syntax
