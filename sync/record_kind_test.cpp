#include "sync/record_kind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace korvane::sync {
namespace {

TEST(RecordKindTest, NamesParseToTheirCases) {
  struct Case {
    std::string_view name;
    KindCase expected;
  };
  for (const Case& c : std::vector<Case>{{"group", KindCase::group},
                                         {"snippet_category", KindCase::snippet_category},
                                         {"ai_provider", KindCase::ai_provider},
                                         {"secret.password", KindCase::secret_password},
                                         {"secret.ai_key", KindCase::secret_ai_key},
                                         {"secret", KindCase::other_secret},
                                         {"secret.future_thing", KindCase::other_secret},
                                         {"secretx", KindCase::other},
                                         {"widget.v2", KindCase::other}}) {
    const auto kind = parse_record_kind(c.name);
    ASSERT_TRUE(kind) << c.name;
    EXPECT_EQ(kind->kind_case(), c.expected) << c.name;
    EXPECT_EQ(fmt_record_kind(*kind), c.name);
  }
  EXPECT_TRUE(parse_record_kind("secret.totp")->is_secret());
  EXPECT_TRUE(parse_record_kind("secret")->is_secret());
  EXPECT_FALSE(parse_record_kind("secretx")->is_secret());
  EXPECT_TRUE(parse_record_kind(std::string(32, 'a')));
  EXPECT_LT(*parse_record_kind("host"), *parse_record_kind("host_x"));
}

TEST(RecordKindTest, NamesOutsideTheGrammarAreNoKind) {
  for (std::string_view bad : {"", "1abc", "_abc", "Host", "ho st", "hos-t", "h\xc3\xa9"}) {
    EXPECT_FALSE(parse_record_kind(bad)) << bad;
  }
  EXPECT_FALSE(parse_record_kind(std::string(33, 'a')));
}

TEST(RecordKindTest, KindsSortByNameNotByCase) {
  std::vector<RecordKind> kinds;
  for (std::string_view name : {"snippet_category", "snippet", "secret.password", "secret.passphrase", "host", "group",
                                "ai_provider", "zzz", "secret.zz"}) {
    kinds.push_back(*parse_record_kind(name));
  }
  std::sort(kinds.begin(), kinds.end());
  std::vector<std::string> names;
  for (const auto& k : kinds) names.push_back(k.name);
  EXPECT_EQ(names, (std::vector<std::string>{"ai_provider", "group", "host", "secret.passphrase", "secret.password",
                                             "secret.zz", "snippet", "snippet_category", "zzz"}));
}

}  // namespace
}  // namespace korvane::sync
