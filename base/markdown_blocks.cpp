#include "base/markdown_blocks.h"

namespace korvane::base {
namespace {

struct FenceRun {
  char mark = 0;
  std::size_t length = 0;
  bool bare = true;  // nothing after the marks but white space: it may close a fence
};

bool is_blank_line(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// Up to three spaces, then three or more backticks or tildes.
FenceRun fence_run_of(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && i < 3 && line[i] == ' ') ++i;
  if (i >= line.size() || (line[i] != '`' && line[i] != '~')) return {};
  const char mark = line[i];
  const std::size_t start = i;
  while (i < line.size() && line[i] == mark) ++i;
  if (i - start < 3) return {};
  const std::string_view rest = line.substr(i);
  // A backtick fence's words may hold no backtick.
  if (mark == '`' && rest.find('`') != std::string_view::npos) return {};
  return {.mark = mark, .length = i - start, .bare = is_blank_line(rest)};
}

}  // namespace

bool starts_with_fence_run(std::string_view line) {
  return fence_run_of(line).mark != 0;
}

void MarkdownLines::take(std::string_view line) {
  const FenceRun fence = fence_run_of(line);
  if (mark_ == 0) {
    block_end_ = fence.mark == 0 && is_blank_line(line);
    if (fence.mark != 0) {
      mark_ = fence.mark;
      length_ = fence.length;
      opening_.assign(line);
    }
    return;
  }
  block_end_ = false;
  if (fence.mark == mark_ && fence.length >= length_ && fence.bare) {
    mark_ = 0;
    opening_.clear();
  }
}

std::size_t finished_markdown_end(std::string_view text, std::size_t from) {
  std::size_t end = from;
  MarkdownLines lines;
  std::size_t at = from;
  while (at < text.size()) {
    const std::size_t newline = text.find('\n', at);
    if (newline == std::string_view::npos) break;  // the last line is still being written
    lines.take(text.substr(at, newline - at));
    if (lines.at_block_end()) end = newline + 1;
    at = newline + 1;
  }
  return end;
}

}  // namespace korvane::base
