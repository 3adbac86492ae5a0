#pragma once

// Where a Markdown text that is still growing may be cut without changing what its blocks
// look like: at a blank line outside a fenced code block. Read a line at a time, so that a
// growing text is read once.
//
//   MarkdownLines lines;
//   for (each complete line) { lines.take(line); if (lines.at_block_end()) ... }

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane::base {

class MarkdownLines {
 public:
  // One complete line, without its line feed.
  void take(std::string_view line);
  // The last line taken was blank and outside a fence: the blocks before it are finished.
  bool at_block_end() const { return block_end_; }
  bool in_fence() const { return mark_ != 0; }
  // The line that opened the fence the text is in.
  const std::string& fence_line() const { return opening_; }
  // A line that closes that fence.
  std::string closing_line() const { return std::string(length_, mark_); }

 private:
  char mark_ = 0;  // the fence's backtick or tilde; 0 outside a fence
  std::size_t length_ = 0;
  std::string opening_;
  bool block_end_ = false;
};

// Whether `line` (or the start of one) begins with a fence's run: up to three spaces, then
// three or more backticks or tildes. Such a line may open or close a fence.
bool starts_with_fence_run(std::string_view line);

// Where the finished blocks of a growing Markdown text end: after its last blank line
// outside a fenced code block, searched from `from` (itself such an end, or 0).
std::size_t finished_markdown_end(std::string_view text, std::size_t from);

}  // namespace korvane::base
