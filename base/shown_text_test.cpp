// Names as they are shown: what would break a row, turn the text around or hide
// between letters is written out; everything else stays as it came.
#include "base/shown_text.h"

#include <gtest/gtest.h>

namespace korvane::base {
namespace {

TEST(ShownText, EscapesControlsBidiAndHiddenFormats) {
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"plain.txt", "plain.txt"},
      {"two\nlines", "two\\x0alines"},
      {"bell\x07\x7f", "bell\\x07\\x7f"},
      {"evil\u202Egnp.exe", "evil\\u202egnp.exe"},
      {"\u2066iso\u2069", "\\u2066iso\\u2069"},
      {"mark\u200F\u061C", "mark\\u200f\\u061c"},
      {"c1\u0085", "c1\\u0085"},
      {"z\u200Bw\u2060j\uFEFF", "z\\u200bw\\u2060j\\ufeff"},
      {"soft\u00ADhyphen", "soft\\u00adhyphen"},
      {"tag\U000E0041", "tag\\U000e0041"},
      {"日本語 עברית", "日本語 עברית"},
      {"\U0001F468\u200D\U0001F469 \u0645\u200C\u06CC", "\U0001F468\u200D\U0001F469 \u0645\u200C\u06CC"},
      // A joiner between letters that need none, or at an end, only hides inside a name.
      {"ad\u200Dmin \u200Croot\u200D", "ad\\u200dmin \\u200croot\\u200d"},
      {"\u0645\u200D\u200D\u06CC", "\u0645\\u200d\\u200d\u06CC"},
      {"raw\xFF\u202E", "raw\xFF\\u202e"},  // not UTF-8: left for the view's lossy decoding
  };
  for (const auto& c : cases) EXPECT_EQ(shown_text(c.text), c.shown) << c.text;
}

TEST(ShownText, ControlsOnlyLeavesFormatCharacters) {
  EXPECT_EQ(escaped_controls("a\tb\u0090\u202E"), "a\\x09b\\u0090\u202E");
}

}  // namespace
}  // namespace korvane::base
