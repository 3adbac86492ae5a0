/*
 * Checks what capture_output keeps of a chunked stream, what it counts as dropped and how the
 * total behaves at its upper end.
 */
#include "ssh/output_capture.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane::ssh {
namespace {

TEST(OutputCapture, KeepsTheHeadAndTheLatestTail) {
  struct Case {
    const char* name;
    std::size_t head_limit, tail_limit;
    std::vector<std::string> chunks;
    std::string head, tail;
    std::uint64_t total;
  };
  // In the fourth row "ab" fills the head and "cde" the tail; "f" and "g" then push out "c" and
  // "d", so 7 - 2 - 3 = 2 bytes are dropped.
  const std::vector<Case> cases = {
      {"nothing offered", 4, 4, {""}, "", "", 0},
      {"one chunk longer than both", 4, 4, {"abcdefghij"}, "abcd", "ghij", 10},
      {"three chunks", 4, 4, {"abc", "defghi", "jk"}, "abcd", "hijk", 11},
      {"small chunks push the oldest tail bytes out", 2, 3, {"ab", "cde", "f", "g"}, "ab", "efg", 7},
      {"all fits in the head", 8, 4, {"abc", "de"}, "abcde", "", 5},
      {"no head", 0, 3, {"abcd", "e"}, "", "cde", 5},
      {"no tail", 2, 0, {"abcd"}, "ab", "", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputCapture capture(c.head_limit, c.tail_limit);
    for (const auto& chunk : c.chunks) capture_output(capture, chunk);
    EXPECT_EQ(capture.head, c.head);
    EXPECT_EQ(capture.tail_text(), c.tail);
    EXPECT_EQ(capture.total, c.total);
    EXPECT_EQ(capture.dropped(), c.total - c.head.size() - c.tail.size());
  }
}

TEST(OutputCapture, TotalSaturatesInsteadOfWrapping) {
  OutputCapture capture(1, 1);
  // Only one below the maximum, so adding 3 without the saturation would wrap to 1.
  capture.total = UINT64_MAX - 1;
  capture_output(capture, "abc");
  EXPECT_EQ(capture.total, UINT64_MAX);
}

}  // namespace
}  // namespace korvane::ssh
