#include "terminal/input.h"

#include <gtest/gtest.h>

#include "terminal/key_sequences.h"

namespace korvane::terminal {
namespace {

TEST(EncodePaste, LineBreaksAndBrackets) {
  struct Case {
    std::string text;
    bool bracketed;
    std::string bytes;
  };
  const Case cases[] = {
      {"a\r\nb\rc", false, "a\nb\nc"},
      {"a\r\nb\rc", true, "\x1b[200~a\nb\nc\x1b[201~"},
      {"x\x1b[201~y", true, "\x1b[200~x[201~y\x1b[201~"},
      {"x\x1b[A", false, "x\x1b[A"},
      {"", true, "\x1b[200~\x1b[201~"},
      {"\r\r\n", false, "\n\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_paste(c.text, c.bracketed), c.bytes) << c.text;
}

TEST(NormalizePastedText, PacedChunks) {
  using C = std::vector<PastedChunk>;
  struct Case {
    std::string text;
    std::uint32_t line, chr;
    C chunks;
  };
  const Case cases[] = {
      {"ab\ncd", 100, 0, C{{0, "ab\r"}, {100, "cd"}}},
      {"ab\ncd", 100, 10, C{{0, "a"}, {10, "b"}, {10, "\r"}, {100, "c"}, {10, "d"}}},
      {"ab\n", 100, 0, C{{0, "ab\r"}}},
      {"\n\nx", 50, 0, C{{0, "\r"}, {50, "\r"}, {50, "x"}}},
      {"a\r\nb", 5, 20, C{{0, "a"}, {20, "\r"}, {20, "b"}}},
      {"é", 0, 7, C{{0, "é"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_pasted_text(c.text, c.line, c.chr), c.chunks) << c.text;
}

TEST(KeySequences, XtermForms) {
  EXPECT_EQ(cursor_key_sequence(true, modifier_parameter(false, false, true), 'A', false), "\x1b[1;5A");
  EXPECT_EQ(cursor_key_sequence(false, 1, 'Q', true), "\x1bOQ");  // F2
  EXPECT_EQ(cursor_key_sequence(false, 1, 'D', false), "\x1b[D");
  EXPECT_EQ(cursor_key_sequence(true, modifier_parameter(true, true, true), 'H', true), "\x1b[1;8H");
  EXPECT_EQ(tilde_key_sequence(false, 1, 3), "\x1b[3~");  // Delete
  EXPECT_EQ(tilde_key_sequence(true, modifier_parameter(true, false, false), 3), "\x1b[3;2~");
  EXPECT_EQ(tilde_key_sequence(true, modifier_parameter(false, true, false), 24), "\x1b[24;3~");  // Alt+F12
  EXPECT_EQ(focus_report(true), "\x1b[I");
  EXPECT_EQ(focus_report(false), "\x1b[O");
}

}  // namespace
}  // namespace korvane::terminal
