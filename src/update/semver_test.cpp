// The version text and the one order every version comparison of the updater uses.
#include "update/semver.h"

#include <gtest/gtest.h>

namespace korvane::update {
namespace {

// A text that does not parse is recorded as a failure and replaced by 0.0.0, so the rest of the
// list is still checked.
SemVer v(std::string_view text) {
  auto parsed = parse_semver(text);
  EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error());
  return parsed.value_or(SemVer{});
}

TEST(SemVer, ReadsAndWritesTheStrictForm) {
  for (const char* text :
       {"0.1.22", "1.0.0-beta.1", "2.3.4+build.007", "1.0.0-rc-1.x+sha.5114f85", "18446744073709551615.0.0"}) {
    EXPECT_EQ(to_string(v(text)), text);
  }
  // The last rows include the first number past 64 bits and a hyphen that cuts the text before all
  // three numbers are there.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-01", "1.2.3-", "1.2.3+", "1.2.3-a..b", "v1.2.3",
                           " 1.2.3", "1.2.3 ", "1.2.3-é", "18446744073709551616.0.0", "1.-2.3"}) {
    EXPECT_FALSE(parse_semver(text)) << text;
  }
  // Build identifiers stay text, so the zeros survive.
  EXPECT_EQ(v("1.2.3+007").build, std::vector<std::string>{"007"});
}

TEST(SemVer, PrecedenceThenBuildMetadata) {
  // Each strictly below the next.
  const char* ordered[] = {"0.1.22",         "0.1.23-1",          "0.1.23-2",      "0.1.23-10",     "0.1.23-alpha",
                           "0.1.23-alpha.1", "0.1.23-alpha.beta", "0.1.23-beta.1", "0.1.23-beta.2", "0.1.23-beta.11",
                           "0.1.23",         "0.1.23+1",          "0.1.23+7",      "0.1.23+07",     "0.1.23+10",
                           "0.1.23+a",       "0.1.23+a.1",        "0.2.0",         "0.10.0",        "1.0.0"};
  // Compares each entry with all later ones, 190 pairs for the 20 versions, so an order that holds
  // only between neighbours would fail.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    for (std::size_t j = i + 1; j < std::size(ordered); ++j) {
      EXPECT_LT(v(ordered[i]), v(ordered[j])) << ordered[i] << " < " << ordered[j];
      // Inequality comes from the defaulted `==`, not from `<=>`, so both have to agree, also for
      // +7 and +07.
      EXPECT_NE(v(ordered[i]), v(ordered[j]));
    }
  }
  EXPECT_EQ(v("0.2.0+build.7"), v("0.2.0+build.7"));
  EXPECT_NE(v("0.2.0+build.7"), v("0.2.0"));
}

}  // namespace
}  // namespace korvane::update
