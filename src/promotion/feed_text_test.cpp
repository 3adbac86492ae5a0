/*
 * Checks the cleaning of feed texts and the choice by locale, both with tables. The first test
 * runs normalize_feed_text alone; the second sends JSON values through read_localized_text and
 * asks the result for three locales, so it covers the cleaning inside objects too.
 */
#include "promotion/feed_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace korvane::promotion {
namespace {

std::string repeat(std::string_view piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

TEST(FeedText, NormalizesWhitespaceAndLength) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  // The pairs of 120 and 121 are tried with one-byte and three-byte characters, which shows that
  // the limit counts characters. The last input has 123 characters but passes, since its outer
  // blanks go first.
  const Case cases[] = {
      {"  New \t release\n  is   out ", "New release is out"},
      {"a\u00a0b\u3000c\u2028d", "a b c d"},
      {"   \t\n", std::nullopt},
      {"", std::nullopt},
      {repeat("x", 120), repeat("x", 120)},
      {repeat("x", 121), std::nullopt},
      {repeat("文", 120), repeat("文", 120)},
      {repeat("文", 121), std::nullopt},
      {" " + repeat("x", 120) + "  ", repeat("x", 120)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(normalize_feed_text(c.in), c.out);
  }
}

TEST(FeedText, ReadsTheTwoFormsAndPicksByLocale) {
  using nlohmann::json;
  struct Case {
    json value;
    bool present;
    std::optional<std::string> zh, en, ja;  // what each locale shows
  };
  // An empty, too long or non-string "en" counts as absent, so the locales that would fall back to
  // it show nothing while "ja" still works. Keys match by exact case: "EN" and "zh-cn" are not
  // found.
  const Case cases[] = {
      {" hello  world ", true, "hello world", "hello world", "hello world"},
      {json{{"en", ""}, {"ja", "こんにちは"}}, true, std::nullopt, std::nullopt, "こんにちは"},
      {json{{"en", 3}, {"zh-CN", "你好"}}, true, "你好", std::nullopt, std::nullopt},
      {json{{"en", "hi"}}, true, "hi", "hi", "hi"},
      {json{{"zh-CN", "你好"}, {"ja", "やあ"}}, true, "你好", std::nullopt, "やあ"},
      {json{{"en", repeat("x", 121)}, {"ja", "ok"}}, true, std::nullopt, std::nullopt, "ok"},
      {json{{"EN", "hi"}, {"zh-cn", "你好"}}, false, {}, {}, {}},
      {json::object(), false, {}, {}, {}},
      {json(nullptr), false, {}, {}, {}},
      {json(true), false, {}, {}, {}},
      {json(4), false, {}, {}, {}},
      {json::array({"hi"}), false, {}, {}, {}},
      {json("   "), false, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    auto text = read_localized_text(&c.value);
    ASSERT_EQ(text.has_value(), c.present);
    // Where no text is expected there is nothing to ask by locale.
    if (!text) continue;
    EXPECT_EQ(text_for_locale(*text, "zh-CN"), c.zh);
    EXPECT_EQ(text_for_locale(*text, "en"), c.en);
    EXPECT_EQ(text_for_locale(*text, "ja"), c.ja);
  }
  // A null pointer stands for a field the record lacks, unlike the JSON null in the table.
  EXPECT_FALSE(read_localized_text(nullptr).has_value());
}

}  // namespace
}  // namespace korvane::promotion
