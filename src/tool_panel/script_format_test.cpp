// The panels' script answers read by section and by figure.
#include "tool_panel/script_format.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testsupport/comma_locale.h"

namespace korvane::tool_panel {
namespace {

TEST(ScriptFormat, SectionsOfAScriptsOutput) {
  const auto sections = split_sections(
      "before\n"
      "@@uptime\r\n"
      "12.5 3.0\r\n"
      "\n"
      "  @@not a marker\n"
      "@@  users \n"
      "0 root\n"
      "@@\n"
      "nameless\n"
      "@@uptime\n"
      "again\n"
      "last\r");
  EXPECT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections.at("uptime"), (std::vector<std::string>{"12.5 3.0", "", "  @@not a marker", "again", "last\r"}));
  EXPECT_EQ(sections.at("users"), (std::vector<std::string>{"0 root"}));
  EXPECT_EQ(sections.at(""), (std::vector<std::string>{"nameless"}));
  EXPECT_TRUE(split_sections("no marker\n").empty());
  EXPECT_EQ(split_sections("@@a\nx\n").at("a"), (std::vector<std::string>{"x"}));  // no empty line after the last LF

  EXPECT_EQ(first_section_line(sections, "uptime"), "12.5 3.0");
  EXPECT_EQ(first_section_line(split_sections("@@os\n \t\n  Debian 12 \n"), "os"), "Debian 12");
  EXPECT_EQ(first_section_line(split_sections("@@os\n  \n"), "os"), std::nullopt);
  EXPECT_EQ(first_section_line(sections, "missing"), std::nullopt);
}

TEST(ScriptFormat, LeadingNumbers) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"  3725.42 1200.10", 3725.42},
      {"+4096", 4096},
      {"-1.5e3x", std::nullopt},
      {"-1.5e3 x", -1500},
      {".5", 0.5},
      {"", std::nullopt},
      {"  \t", std::nullopt},
      {"abc 1", std::nullopt},
      {"++1", std::nullopt},
      {"+-1", std::nullopt},
      {"1e999", HUGE_VAL},
      {"INFINITY", HUGE_VAL},
      {"-Inf", -HUGE_VAL},
      {"nan(1)", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_leading_number(c.text), c.value) << c.text;
  const auto nan = parse_leading_number("NaN");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
}

// A figure past a double's range keeps its point under a locale that writes a decimal comma
// (Qt sets the user's at start): 1.5e999 is infinity, not 1.
TEST(ScriptFormat, LeadingNumbersPastTheRangeWhateverTheNumericLocale) {
  testsupport::CommaLocale comma;
  if (!comma.made()) GTEST_SKIP() << "no German locale could be made: " << comma.why_not();
  ASSERT_TRUE(comma.in_force());
  EXPECT_EQ(parse_leading_number("1.5e999"), HUGE_VAL);
  EXPECT_EQ(parse_leading_number("-2.5e999 x"), -HUGE_VAL);
}

TEST(ScriptFormat, UserNamesByUid) {
  const auto users = read_user_names(split_sections("@@users\n0 root\n 1000 alice \nbroken\n1000 alice2\n"));
  EXPECT_EQ(user_name_for_uid(users, "0"), "root");
  EXPECT_EQ(user_name_for_uid(users, "1000"), "alice2");  // the last line for a uid holds
  EXPECT_EQ(user_name_for_uid(users, "4242"), "4242");
  EXPECT_TRUE(read_user_names(split_sections("@@other\n0 root\n")).empty());
}

}  // namespace
}  // namespace korvane::tool_panel
