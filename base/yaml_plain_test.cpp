/*
 * Pins down which alternative resolve_plain picks for each kind of plain scalar; the EXPECT_EQ
 * lines compare whole variants, so the right number held in the wrong type fails too.
 */
#include "base/yaml_plain.h"

#include <gtest/gtest.h>

namespace korvane::base {
namespace {

TEST(YamlPlain, ResolvesByTheCoreSchema) {
  EXPECT_TRUE(std::holds_alternative<YamlNull>(resolve_plain("")));
  EXPECT_TRUE(std::holds_alternative<YamlNull>(resolve_plain("~")));
  EXPECT_EQ(resolve_plain("True"), YamlPlain(true));
  EXPECT_EQ(resolve_plain("FALSE"), YamlPlain(false));
  EXPECT_EQ(resolve_plain("2222"), YamlPlain(std::int64_t{2222}));
  EXPECT_EQ(resolve_plain("+7"), YamlPlain(std::int64_t{7}));
  EXPECT_EQ(resolve_plain("-7"), YamlPlain(std::int64_t{-7}));
  EXPECT_EQ(resolve_plain("0x1F"), YamlPlain(std::int64_t{31}));
  EXPECT_EQ(resolve_plain("0o17"), YamlPlain(std::int64_t{15}));
  // 2^64 - 1 is past int64_t's maximum but still fits 64 bits, so it comes back unsigned, while
  // 2222 above must come back signed.
  EXPECT_EQ(resolve_plain("18446744073709551615"), YamlPlain(std::uint64_t{18446744073709551615u}));
  EXPECT_EQ(resolve_plain("22.5"), YamlPlain(22.5));
  EXPECT_EQ(resolve_plain("1e3"), YamlPlain(1000.0));
  // The hex text is 2^64, one more than uint64_t can hold; it must not wrap to 0.
  for (const char* text : {".inf", "-.Inf", ".NaN", "0x10000000000000000"})
    EXPECT_TRUE(std::holds_alternative<YamlNoNumber>(resolve_plain(text))) << text;
  // YAML 1.1's words and forms are strings in 1.2.
  for (const char* text : {"yes", "on", "0b1", "1_000", "web.example", "12:30", "true!"})
    EXPECT_TRUE(std::holds_alternative<YamlString>(resolve_plain(text))) << text;
}

}  // namespace
}  // namespace korvane::base
