/*
 * Tables of input and expected text pin both cleaning functions at their limits; a failure prints
 * the input that caused it.
 */
#include "terminal/program_text.h"

#include <gtest/gtest.h>

namespace korvane::terminal {
namespace {

TEST(TitleFromProgram, ControlsDroppedEightyKeptBlankIsNone) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  // A tab vanishes instead of becoming a space, while outer spaces stay as long as something
  // visible is kept.
  const Case cases[] = {
      {std::string(100, 'a'), std::string(80, 'a')},
      {"\x01\x02   \x1f", std::nullopt},
      {"a\tb", "ab"},
      {"  vim  ", "  vim  "},
      {"日本\x7f語", "日本語"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(title_from_program(c.in), c.out) << c.in;
}

TEST(CleanSingleLine, WordsJoinedAndCut) {
  struct Case {
    std::string in;
    std::size_t limit;
    std::string out;
  };
  // Exactly 240 characters pass uncut. U+3000 is white space too, so it becomes a plain space.
  const Case cases[] = {
      {std::string(300, 'x'), 240, std::string(239, 'x') + "\u2026"},
      {std::string(240, 'x'), 240, std::string(240, 'x')},
      {"  build\n\tdone \x07 ok  ", 240, "build done ok"},
      {"   ", 80, ""},
      {"a\u3000b", 80, "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_single_line(c.in, c.limit), c.out) << c.in;
}

}  // namespace
}  // namespace korvane::terminal
