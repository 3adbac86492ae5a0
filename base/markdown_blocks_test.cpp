#include "base/markdown_blocks.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace korvane::base {
namespace {

TEST(MarkdownBlocks, FinishedBlocksEndAtTheLastBlankLineOutsideAFence) {
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"no blank line yet", 0},
      {"one\n\ntwo", 5},
      {"one\n\ntwo\n  \nthree", 12},
      {"text\n\n```\ncode\n\nmore\n", 6},         // the fence is still open
      {"text\n\n```\ncode\n\n```\n\nafter", 21},  // closed, then a blank line
      {"a\n\n~~~\n\n~~~\n", 3},                   // tildes fence too
      {"a\n\n", 3},
      {"a\n\n````\n```\n\n", 3},        // a shorter run closes nothing
      {"a\n\n```\n~~~\n\n", 3},         // nor the other mark
      {"a\n\n```sh\n``` x\n\n", 3},     // nor a run with words after it
      {"a\n\n```sh\n````  \n\nb", 17},  // a longer bare run does
      {"``` not a `fence\n\nb", 18},    // a backtick run with a backtick after it
  };
  for (const auto& [text, end] : cases) EXPECT_EQ(finished_markdown_end(text, 0), end) << text;
}

TEST(MarkdownBlocks, AFenceKeepsItsOpeningLineToOpenItAgain) {
  MarkdownLines lines;
  lines.take("intro");
  EXPECT_FALSE(lines.in_fence());
  lines.take("~~~~python");
  ASSERT_TRUE(lines.in_fence());
  EXPECT_EQ(lines.fence_line(), "~~~~python");
  EXPECT_EQ(lines.closing_line(), "~~~~");
  lines.take("");
  EXPECT_FALSE(lines.at_block_end()) << "a blank line in code ends nothing";
  lines.take("~~~~");
  EXPECT_FALSE(lines.in_fence());
  lines.take("");
  EXPECT_TRUE(lines.at_block_end());
}

}  // namespace
}  // namespace korvane::base
