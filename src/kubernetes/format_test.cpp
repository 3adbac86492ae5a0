/*
 * Pins down the parsing, formatting and JSON helpers through tables of input and expected result.
 * Texts that must be refused sit in the same tables as valid ones, with no value or the unchanged
 * input as their result. Each failure in a table prints the text that caused it.
 */
#include "kubernetes/format.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvane::kubernetes {
namespace {

TEST(KubernetesFormatTest, Quantities) {
  struct Case {
    std::string_view text;
    std::optional<double> want;
  };
  // The refused rows cover blanks, a comma, hexadecimal, doubled signs, wrong-case suffixes, and
  // texts that parse as a number but are negative or not finite.
  const Case cases[] = {
      {"250m", 0.25},
      {"2", 2.0},
      {"1.5Gi", 1610612736.0},
      {"128974848", 128974848.0},
      {"100Ki", 102400.0},
      {"1k", 1000.0},
      {"3M", 3e6},
      {"1E", 1e18},
      {"1Ei", 0x1p60},
      {"1e3", 1000.0},
      {"1E3", 1000.0},
      {"1e3m", 1.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"+2", 2.0},
      {"-0", 0.0},
      {"0m", 0.0},
      {"0Gi", 0.0},
      {"1e-400", 0.0},
      {"", std::nullopt},
      {"Gi", std::nullopt},
      {"m", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1,5", std::nullopt},
      {"1.5 Gi", std::nullopt},
      {"0x10", std::nullopt},
      {"ten", std::nullopt},
      {"-1", std::nullopt},
      {"-5m", std::nullopt},
      {"inf", std::nullopt},
      {"NaN", std::nullopt},
      {"1e400", std::nullopt},
      {"5KI", std::nullopt},
      {"5ki", std::nullopt},
      {"5K", std::nullopt},
      {"++1", std::nullopt},
      {"+-1", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = parse_quantity(c.text);
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.text;
    // Both must hold a value before either is dereferenced; a mismatch was already reported above.
    // The comparison allows a few units of rounding, since factors such as 1e-3 are not exact in
    // binary.
    if (got && c.want) {
      EXPECT_DOUBLE_EQ(*got, *c.want) << c.text;
    }
  }
}

TEST(KubernetesFormatTest, MemoryInGib) {
  // 16000000Ki is 16384000000 bytes, and divided by 2^30 that is 15.259. 15Mi is 0.0146, just over
  // the limit for the "<0.01 G" form.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"16000000Ki", "15.26 G"}, {"15Mi", "0.01 G"},  {"0", "0.00 G"},
      {"512Ki", "<0.01 G"},      {"1.5Gi", "1.50 G"}, {"lots", "lots"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(format_memory_gib(text), want) << text;
}

TEST(KubernetesFormatTest, TimesAtPlusEight) {
  // The valid rows cross a day, a year and a leap day on the way to +08:00; the rest must come
  // back untouched.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"2024-05-01T10:00:00Z", "2024-05-01 18:00:00 +08:00"},
      {"2024-05-01T23:30:00.500-02:00", "2024-05-02 09:30:00 +08:00"},
      {"2023-12-31T20:00:00-05:30", "2024-01-01 09:30:00 +08:00"},
      {"2024-01-01T05:00:00+05:30", "2024-01-01 07:30:00 +08:00"},
      {"2024-02-29T16:00:00Z", "2024-03-01 00:00:00 +08:00"},
      {"2023-02-29T16:00:00Z", "2023-02-29T16:00:00Z"},
      {"2024-05-01 10:00:00Z", "2024-05-01 10:00:00Z"},
      {"2024-05-01T10:00:00", "2024-05-01T10:00:00"},
      {"2024-05-01T10:00:00.Z", "2024-05-01T10:00:00.Z"},
      {"2024-05-01T10:00:00+24:00", "2024-05-01T10:00:00+24:00"},
      {"yesterday", "yesterday"},
      {"", ""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(format_k8s_time(text), want) << text;
  // format_k8s_time drops the fraction, so the log form is checked separately to show that .500
  // survives the shift.
  const auto log_time = parse_rfc3339("2024-05-01T23:30:00.500-02:00");
  ASSERT_TRUE(log_time);
  EXPECT_EQ(rfc3339_at_plus8(*log_time), "2024-05-02T09:30:00.500+08:00");
}

TEST(KubernetesFormatTest, ScalarsAndTypedEquality) {
  EXPECT_EQ(scalar_text(Json("web")), "web");
  EXPECT_EQ(scalar_text(Json(3)), "3");
  EXPECT_EQ(scalar_text(Json(false)), "false");
  EXPECT_EQ(scalar_text(Json("")), std::nullopt);
  EXPECT_EQ(scalar_text(Json()), std::nullopt);
  EXPECT_EQ(scalar_text(Json::array()), std::nullopt);
  EXPECT_FALSE(same_json(Json(1), Json(1.0)));
  EXPECT_FALSE(same_json(Json(1), Json(true)));
  // The first is stored as signed and the second as unsigned, which must not make them differ.
  EXPECT_TRUE(same_json(Json(1), Json(1U)));
  EXPECT_TRUE(same_json(Json::parse(R"({"a":[1,{"b":"c"}],"d":2})"), Json::parse(R"({"d":2,"a":[1,{"b":"c"}]})")));
  // The number types must be told apart inside containers as well, not just at the top.
  EXPECT_FALSE(same_json(Json::parse(R"({"a":[1]})"), Json::parse(R"({"a":[1.0]})")));
}

// The steps build on one another: after b is gone, c is the last key, so its removal moves
// nothing.
TEST(KubernetesFormatTest, SwapRemoveMovesTheLastKey) {
  Json object = Json::parse(R"({"a":1,"b":2,"c":3,"d":4})");
  swap_remove_key(object, "b");
  EXPECT_EQ(object.dump(), R"({"a":1,"d":4,"c":3})");
  swap_remove_key(object, "c");
  EXPECT_EQ(object.dump(), R"({"a":1,"d":4})");
  swap_remove_key(object, "missing");
  EXPECT_EQ(object.dump(), R"({"a":1,"d":4})");
}

}  // namespace
}  // namespace korvane::kubernetes
