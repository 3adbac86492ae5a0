/*
 * Runs a table of names through check_entry_name against one small folder, each beside the refusal
 * it should get, or none.
 */
#include "explorer/name_rules.h"

#include <gtest/gtest.h>

namespace korvane::explorer {
namespace {

// "Notes" with itself as `current` breaks two rules, Unchanged and Exists, and must report the
// earlier; without a `current` the same name gives Exists.
TEST(NameRules, FirstFailingRuleDecides) {
  const std::vector<std::string> existing = {"New file.txt", ".hidden", "Notes"};
  struct Case {
    const char* name;
    std::optional<std::string> current;
    std::optional<NameRefusal> want;
  } cases[] = {
      {"", std::nullopt, NameRefusal::Empty},
      {" \t\u3000", std::nullopt, NameRefusal::Empty},  // ideographic space counts as white space
      {".", std::nullopt, NameRefusal::Dots},
      {"..", std::nullopt, NameRefusal::Dots},
      {"a/b", std::nullopt, NameRefusal::Slash},
      {"/", std::nullopt, NameRefusal::Slash},
      {"Notes", std::string("Notes"), NameRefusal::Unchanged},
      {"notes", std::string("Notes"), std::nullopt},  // letter case counts
      {"New file.txt", std::nullopt, NameRefusal::Exists},
      {".hidden", std::nullopt, NameRefusal::Exists},  // hidden entries count too
      {" Notes ", std::nullopt, std::nullopt},         // spaces stay part of the name
      {"...", std::nullopt, std::nullopt},
      {"Notes", std::nullopt, NameRefusal::Exists},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_entry_name(c.name, c.current, existing), c.want);
  }
  // Stands outside the table because a `const char*` ends at the NUL: without the length 3 the
  // name would be just "a", which passes.
  EXPECT_EQ(check_entry_name(std::string_view("a\0b", 3), std::nullopt, existing), NameRefusal::Slash);
}

}  // namespace
}  // namespace korvane::explorer
