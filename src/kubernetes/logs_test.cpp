/*
 * Pins the behaviour of the log functions: splitting, moving timestamps, clipping, searching, and
 * finding levels and spans. Most tests run a table of inputs and wanted results, printing the
 * input on failure. The rest build text just past a limit, to show on which side of it a byte, a
 * line or a character falls.
 */
#include "kubernetes/logs.h"

#include <gtest/gtest.h>

namespace korvane::kubernetes {
namespace {

TEST(KubernetesLogsTest, Lines) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(log_lines_of(""), V{});
  EXPECT_EQ(log_lines_of("a\n"), V{"a"});
  // The extra parentheses keep the macro from reading the commas in the braces as separate
  // arguments.
  EXPECT_EQ(log_lines_of("a\n\nb"), (V{"a", "", "b"}));
  // A carriage return is dropped only before a feed, so the one that ends the text stays.
  EXPECT_EQ(log_lines_of("a\r\nb\r"), (V{"a", "b\r"}));
}

TEST(KubernetesLogsTest, TimestampsAtPlusEight) {
  // The second case crosses midnight: 23:30 at -02:00 is 01:30 UTC on the next day, and 09:30 at
  // +08:00. Fractions come out with three, six or nine digits, so .1234 is padded to .123400 and
  // .000 disappears. A date followed by a space instead of "T" is left alone.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"2024-05-01T10:00:00Z started", "2024-05-01T18:00:00+08:00 started"},
      {"2024-05-01T23:30:00.500-02:00 x", "2024-05-02T09:30:00.500+08:00 x"},
      {"2024-05-01T00:00:00.123456789Z", "2024-05-01T08:00:00.123456789+08:00"},
      {"2024-05-01T00:00:00.1234Z", "2024-05-01T08:00:00.123400+08:00"},
      {"2024-05-01T00:00:00.000Z a", "2024-05-01T08:00:00+08:00 a"},
      {"2024-01-01T00:00:00Z\tx", "2024-01-01T08:00:00+08:00\tx"},
      {"2024-01-01 00:00:00 x", "2024-01-01 00:00:00 x"},
      {"plain line", "plain line"},
  };
  for (const auto& [line, want] : cases) EXPECT_EQ(format_log_timestamp(line), want) << line;
  const std::string long_line = "2024-01-01T00:00:00Z " + std::string(16'400, 'x');
  const std::string shown = log_display_text(long_line);
  // The line has 16,421 bytes, or 16,426 once its offset is written out; 16,384 of them stay and
  // the ellipsis takes three.
  EXPECT_EQ(shown.size(), 16'384U + 3);
  EXPECT_TRUE(shown.ends_with("x\u2026"));
  // A cut never splits a character.
  const std::string wide = std::string(16'383, 'a') + "\u00E9\u00E9";
  // The limit falls on the second byte of the first "é", so the cut moves back to 16,383 and both
  // accented letters go.
  EXPECT_EQ(log_display_text(wide), std::string(16'383, 'a') + "\u2026");
}

TEST(KubernetesLogsTest, WindowKeepsTheLatestBytesAndLines) {
  std::string big;
  while (big.size() <= kLogWindowBytes) big += "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopq\n";
  // Each line has 64 bytes and the loop stops at 8,193 of them, 64 bytes over the limit. The cut
  // thus lands right after a feed, and no further line is lost.
  const LogWindow bytes = log_window(big);
  EXPECT_TRUE(bytes.clipped);
  EXPECT_LE(bytes.text.size(), kLogWindowBytes);
  EXPECT_TRUE(bytes.text.starts_with("0123"));  // begins at a whole line
  EXPECT_TRUE(big.ends_with(bytes.text));

  std::string many;
  // These lines are far below the byte limit, so the line limit alone applies and drops the first,
  // "0".
  for (int i = 0; i < 10'001; ++i) many += std::to_string(i) + "\n";
  const LogWindow lines = log_window(many);
  EXPECT_TRUE(lines.clipped);
  EXPECT_EQ(log_lines_of(lines.text).size(), kLogWindowLines);
  EXPECT_TRUE(lines.text.starts_with("1\n2\n"));

  EXPECT_FALSE(log_window("a\nb\n").clipped);
  EXPECT_TRUE(log_window(std::string(kLogWindowBytes, 'a')).clipped);  // exactly what --limit-bytes stops at
}

TEST(KubernetesLogsTest, Search) {
  const std::string text = "2024-05-01T10:00:00Z ERROR disk\n2024-05-01T10:00:01Z Error net\n2024-05-01T10:00:02Z ok Z";
  const auto lines = log_lines_of(text);
  const auto shown = shown_log_lines(lines);
  struct Case {
    std::string_view needle;
    bool regex;
    std::vector<std::size_t> want;
  };
  // The needles show which text is searched: "+08:00" is in each shown line though in no raw one,
  // while "00Z" is found nowhere. "Z" finds the third line through its last word. "a.c" is taken
  // literally without the regex flag.
  const Case cases[] = {
      {"", false, {0, 1, 2}},      {"", true, {0, 1, 2}},        {"Error", false, {1}},
      {"(?i)error", true, {0, 1}}, {"+08:00", false, {0, 1, 2}}, {"00Z", false, {}},
      {"Z", false, {2}},           {"a.c", false, {}},           {"d[a-z]sk", true, {0}},
  };
  for (const Case& c : cases) {
    const auto got = search_log_lines(lines, shown, c.needle, c.regex);
    // ASSERT rather than EXPECT, because the next line reads the value and must not run on an
    // error.
    ASSERT_TRUE(got) << c.needle;
    EXPECT_EQ(got->lines, c.want) << c.needle;
  }
  const auto joined = search_log_lines(lines, shown, "E", false);
  // The result keeps the raw "Z" timestamps, although the match was made on the shown lines.
  EXPECT_EQ(joined->filtered_text, "2024-05-01T10:00:00Z ERROR disk\n2024-05-01T10:00:01Z Error net");
  EXPECT_EQ(search_log_lines(lines, shown, "(", true).error(), "missing ): (");
  // Each repeat is within what RE2 allows, but three thousand copies of a large Unicode class
  // outgrow the memory limit, which reaches the branch with its own message.
  EXPECT_EQ(search_log_lines(lines, shown, "\\pL{1000}\\pL{1000}\\pL{1000}", true).error(),
            "Compiled regex exceeds size limit of 1048576 bytes.");
}

TEST(KubernetesLogsTest, LevelWords) {
  using Token = LogTokenKind;
  const std::pair<std::string_view, std::optional<Token>> cases[] = {
      {"debug", Token::Debug},
      {"TRACE", Token::Debug},
      {"Info", Token::Info},
      {"warn", Token::Warning},
      {"WARNING", Token::Warning},
      {"error", Token::Error},
      {"Fatal", Token::Error},
      {"panic", Token::Error},
      {"errors", {}},
      {"inform", {}},
      {"", {}},
      {"warn.", std::nullopt},
  };
  for (const auto& [word, want] : cases) EXPECT_EQ(log_level_of(word), want) << word;
}

TEST(KubernetesLogsTest, SpansOfAShownLine) {
  using Token = LogTokenKind;
  struct Case {
    std::string_view line;
    // Comparing text instead of offsets keeps the table readable; the byte offsets themselves are
    // checked at the end of this test.
    std::vector<std::pair<std::string_view, Token>> want;  // each span's text and kind
  };
  const Case cases[] = {
      {"2024-01-01T08:00:00+08:00", {{"2024-01-01T08:00:00+08:00", Token::Timestamp}}},
      // Not a timestamp (byte 10 is no "T"): its parts are numbers.
      {"2024-01-01 00:00:00 boot",
       {{"2024", Token::Number},
        {"01", Token::Number},
        {"01", Token::Number},
        {"00", Token::Number},
        {"00", Token::Number},
        {"00", Token::Number}}},
      {"ERROR: Error and \"error\" but not errors",
       {{"ERROR", Token::Error}, {"Error", Token::Error}, {"\"error\"", Token::Error}}},
      {R"({"level": "warn", "ok":true, "n":null})",
       {{R"("level")", Token::Key},
        {R"("warn")", Token::Warning},
        {R"("ok")", Token::Key},
        {"true", Token::Keyword},
        {R"("n")", Token::Key},
        {"null", Token::Keyword}}},
      {"1.2.3b 1.5 42 1e5 NaN inf -42 1e-5",
       {{"1.5", Token::Number},
        {"42", Token::Number},
        {"1e5", Token::Number},
        {"NaN", Token::Number},
        {"inf", Token::Number},
        {"42", Token::Number},
        {"5", Token::Number}}},
      {R"(msg="a \"quoted\" word" True)", {{R"("a \"quoted\" word")", Token::String}}},
      {R"(x "open to the end)", {{R"("open to the end)", Token::String}}},
      {"débug info", {{"info", Token::Info}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string_view, Token>> got;
    for (const LogSpan& span : log_spans_of(c.line))
      got.emplace_back(c.line.substr(span.start, span.end - span.start), span.kind);
    EXPECT_EQ(got, c.want) << c.line;
  }
  // A timestamp shown with its offset ends at the first white space, the rest is read after it.
  const std::string shown = format_log_timestamp("2024-05-01T10:00:00Z level=info 200");
  // The timestamp fills bytes 0 to 25, "level" 26 to 31 and "=" byte 31, so "info" starts at 32
  // and 200 at 37. An unquoted "level" is no key and gets no span.
  EXPECT_EQ(log_spans_of(shown),
            (std::vector<LogSpan>{{0, 25, Token::Timestamp}, {32, 36, Token::Info}, {37, 40, Token::Number}}));
}

}  // namespace
}  // namespace korvane::kubernetes
