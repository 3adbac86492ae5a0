/*
 * Feeds chunks of different sizes to capture_output and compares the head, the tail text and the
 * total that remain.
 */
#include "ssh/exec/output_capture.h"

#include <gtest/gtest.h>

namespace korvane::ssh {
namespace {

TEST(OutputCapture, KeepsTheHeadAndTheNewestTail) {
  struct Case {
    std::size_t head_limit, tail_limit;
    std::vector<std::string> chunks;
    std::string head, tail;
    std::uint64_t total;
  };
  // In the second row "d" completes the head, "efghi" is cut to "fghi", and "jk" then pushes "fg"
  // out of the tail.
  const std::vector<Case> cases = {
      {4, 4, {"abcdefghij"}, "abcd", "ghij", 10},
      {4, 4, {"abc", "defghi", "jk"}, "abcd", "hijk", 11},
      {4, 4, {"abcdefgh", "x", "y"}, "abcd", "ghxy", 10},
      {0, 3, {"abcdef"}, "", "def", 6},
      {4, 4, {""}, "", "", 0},
  };
  for (const auto& c : cases) {
    OutputCapture capture(c.head_limit, c.tail_limit);
    for (const auto& chunk : c.chunks) capture_output(capture, chunk);
    EXPECT_EQ(capture.head, c.head);
    EXPECT_EQ(capture.tail_text(), c.tail);
    EXPECT_EQ(capture.total, c.total);
  }
}

}  // namespace
}  // namespace korvane::ssh
