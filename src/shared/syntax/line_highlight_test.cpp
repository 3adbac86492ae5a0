/*
 * Runs a table of single lines through line_spans and compares each result, in order, with the
 * exact spans expected, using the operator== from span_equal.h.
 */
#include "shared/syntax/line_highlight.h"

#include <gtest/gtest.h>

#include "shared/syntax/testing/span_equal.h"

namespace korvane::syntax {
namespace {

// Each expected span is {start, length, style}; an empty list means that the line must stay
// unstyled.
struct Case {
  LineLanguage language;
  std::u16string_view line;
  Spans spans;
};

TEST(LineHighlight, IniAndDiffLinesGetTheirStyles) {
  // In "  ; note  " the blanks at both ends stay out, hence start 2 and length 6. In "ExecStart =
  // /bin/a=b" the key ends at 9, before the blank, and only the '=' at 10 is an operator.
  const Case cases[] = {
      {LineLanguage::Ini, u"[Unit]", {{0, 1, Style::Punctuation}, {1, 4, Style::Type}, {5, 1, Style::Punctuation}}},
      {LineLanguage::Ini, u"  ; note  ", {{2, 6, Style::Comment}}},
      {LineLanguage::Ini, u"# note", {{0, 6, Style::Comment}}},
      {LineLanguage::Ini, u"ExecStart = /bin/a=b", {{0, 9, Style::Property}, {10, 1, Style::Operator}}},
      {LineLanguage::Ini, u"skip-networking", {{0, 15, Style::Property}}},
      {LineLanguage::Ini, u"[broken", {{0, 1, Style::Punctuation}, {1, 6, Style::Type}}},
      {LineLanguage::Ini, u"   ", {}},
      {LineLanguage::Diff, u"--- a/x.c", {{0, 9, Style::Heading}}},
      {LineLanguage::Diff, u"@@ -1,2 +1,3 @@ int main()", {{0, 15, Style::Attribute}}},
      {LineLanguage::Diff, u"+added", {{0, 6, Style::Inserted}}},
      {LineLanguage::Diff, u"-gone", {{0, 5, Style::Deleted}}},
      {LineLanguage::Diff, u"diff --git a/x b/x", {{0, 18, Style::Keyword}}},
      {LineLanguage::Diff, u" context", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(line_spans(c.language, c.line), c.spans)
        << std::string(c.line.begin(), c.line.end());  // ASCII cases only
  }
}

}  // namespace
}  // namespace korvane::syntax
