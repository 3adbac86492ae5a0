#pragma once

// A long answer's Markdown cut into pieces that are each shown as a row of their own, so
// that only the pieces near the view are ever laid out.
//
//   PieceCutter cutter;
//   text += delta; cutter.read(text);          // each line read once
//   ... cutter.pieces(), then cutter.open_piece(text)

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/markdown_blocks.h"

namespace korvane::assistant {

// A piece of an answer's Markdown, shown as a row of its own.
struct AnswerPiece {
  std::string text;
  // The cut before or after it fell inside a line, which the piece shares with the one
  // before or after.
  bool starts_inside_line = false;
  bool ends_inside_line = false;
};
// The pieces of an answer: each closes at a blank line outside a code fence once it holds
// kPieceBytes, or at any line end once it holds kMaxPieceBytes (a fence cut there is
// closed and opened again in the next piece). A line that would carry a piece past
// kMaxPieceBytes, or whose own part in the piece would run past kLinePieceBytes, is cut
// before it when the piece holds kPieceBytes, else inside it: after a sentence's end, else
// after a space, else before a letter (in code: after a space, else after a punctuation
// mark, else after any character), never inside a character, a code span (but one
// longer than the room left) or a fence's marks. A cut depends only on the text before it
// and the next kMaxPieceBytes, so the pieces of a growing answer stay as they were and
// only the last one grows. A blank line ends a block, so a cut there changes nothing a
// reader sees; a cut at a mere line end splits a table or a paragraph, so it waits for the
// larger size. A paragraph is laid out again whole each time it grows: a line that never
// ends is cut sooner, so that the piece streaming in stays quick to lay out.
inline constexpr std::size_t kPieceBytes = 2 * 1024;
inline constexpr std::size_t kMaxPieceBytes = 16 * 1024;
inline constexpr std::size_t kLinePieceBytes = 4 * 1024;
std::vector<AnswerPiece> answer_pieces(std::string_view markdown);

// The same cuts made as an answer grows, each line read once.
class PieceCutter {
 public:
  // Reads the complete lines of `markdown` past those read before; it continues the text
  // given before.
  void read(std::string_view markdown);
  // The pieces cut so far.
  const std::vector<AnswerPiece>& pieces() const { return pieces_; }
  // Takes out the pieces cut so far; the cutter reads nothing more after this.
  std::vector<AnswerPiece> take_pieces() { return std::move(pieces_); }
  // What follows the last cut; its text is empty when nothing does.
  AnswerPiece open_piece(std::string_view markdown) const;
  // The length of the text last read.
  std::size_t seen() const { return seen_; }

 private:
  void cut(std::string_view markdown, std::size_t end);
  // Cuts the piece before or inside the line at `at_`, which runs past a full piece;
  // false when the line may not be cut (a fence's marks open it).
  bool cut_long_line(std::string_view markdown);
  // Where a cut inside the line at `at_` falls at the latest.
  std::size_t line_limit() const;

  std::vector<AnswerPiece> pieces_;
  base::MarkdownLines lines_;
  std::string reopen_;  // the fence a cut left open, opened again at the next piece's start
  std::size_t start_ = 0, at_ = 0, seen_ = 0;
  std::size_t searched_ = 0;  // no line end before it past at_
  bool in_span_ = false;      // a cut inside a line left a code span open at start_
  bool inside_line_ = false;  // the last cut fell inside a line
};

}  // namespace korvane::assistant
