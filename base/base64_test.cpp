/*
 * Checks the encoder and decoder against fixed texts, then through a round trip of all byte
 * values. The decoder's rules are covered by a table that pairs each input with a rule set and the
 * expected result. Further tests use the wiping buffers and a byte vector, since both templates
 * work on any suitable container.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace korvane::base {
namespace {

TEST(Base64, EncodesRfc4648Vectors) {
  struct Case {
    std::string_view in, padded, unpadded;
  };
  for (const Case& c : {Case{"", "", ""}, Case{"f", "Zg==", "Zg"}, Case{"fo", "Zm8=", "Zm8"},
                        Case{"foo", "Zm9v", "Zm9v"}, Case{"foob", "Zm9vYg==", "Zm9vYg"},
                        Case{"fooba", "Zm9vYmE=", "Zm9vYmE"}, Case{"foobar", "Zm9vYmFy", "Zm9vYmFy"}}) {
    EXPECT_EQ(base64_encode(c.in), c.padded) << c.in;
    EXPECT_EQ(base64_encode(c.in, false), c.unpadded) << c.in;
  }
  // Every byte value, high bits included, survives the round trip.
  std::string all;
  // The counter is an int because an unsigned char would wrap to 0 and never reach 256.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string back;
  ASSERT_TRUE(base64_decode(base64_encode(all), back));
  EXPECT_EQ(back, all);
  // The bits 111110 111111 1111, filled up with two zeros, give 62, 63 and 60: both symbols of the
  // alphabet and an 8.
  EXPECT_EQ(base64_encode("\xfb\xff"), "+/8=");
}

TEST(Base64, AppendsToWipingBuffer) {
  SecretString out("Basic ");
  // Appends after what the buffer already holds; nine bytes make twelve characters, so no padding
  // follows.
  base64_append("user:pass", out);
  EXPECT_EQ(std::string_view(out.data(), out.size()), "Basic dXNlcjpwYXNz");
}

TEST(Base64, DecodesByRules) {
  const Base64Rules strict{};
  const Base64Rules lines{.ignore = "\r\n"};
  const Base64Rules blanks{.ignore = " \t\r\n"};
  const Base64Rules no_stray{.reject_stray_bits = true};
  const Base64Rules lenient{.lenient = true};
  struct Case {
    const char* name;
    std::string_view in;
    Base64Rules rules;
    // No value means the input must be refused; an empty one means success with no bytes, as for a
    // lone "Z", whose 6 bits fill no byte.
    std::optional<std::string_view> out;
  };
  // "Zh==" carries the values 25 and 33, 12 bits in all: the first 8 are "f" and the last four,
  // 0001, are stray. In "Zg=\n=" the skipped line break is not counted, so four characters remain
  // and the length check passes.
  const Case cases[] = {
      {"empty", "", strict, ""},
      {"one byte", "Zg==", strict, "f"},
      {"two bytes", "Zm8=", strict, "fo"},
      {"three bytes", "Zm9v", strict, "foo"},
      {"six bytes", "Zm9vYmFy", strict, "foobar"},
      {"high alphabet", "+/8=", strict, "\xfb\xff"},
      {"missing padding", "Zg", strict, std::nullopt},
      {"short padding", "Zg=", strict, std::nullopt},
      {"too much padding", "Z===", strict, std::nullopt},
      {"all padding", "====", strict, std::nullopt},
      {"padding mid quad", "Zm=v", strict, std::nullopt},
      {"padding mid text", "Zg==Zm9v", strict, std::nullopt},
      {"invalid character", "Zm9*", strict, std::nullopt},
      {"url alphabet", "-_8=", strict, std::nullopt},
      {"high byte", "Zm9\xc3", strict, std::nullopt},
      {"line break not skipped", "Zm9v\nYmFy", strict, std::nullopt},
      {"line breaks skipped", "Zm9v\r\nYm\nFy\n", lines, "foobar"},
      {"blank not a line break", "Zm9v YmFy", lines, std::nullopt},
      {"blanks skipped", " Zm9v\tYm Fy\r\n", blanks, "foobar"},
      {"skipped padding count", "Zg=\n=", lines, "f"},
      {"stray bits allowed", "Zh==", strict, "f"},
      {"stray bits rejected", "Zh==", no_stray, std::nullopt},
      {"stray bits in two bytes", "Zm9=", no_stray, std::nullopt},
      {"clean bits accepted", "Zm8=", no_stray, "fo"},
      {"lenient unpadded", "Zm9vYg", lenient, "foob"},
      {"lenient padded", "Zm9vYg==", lenient, "foob"},
      {"lenient stops at padding", "Zg==*junk", lenient, "f"},
      {"lenient lone character", "Z", lenient, ""},
      {"lenient invalid character", "Zm*v", lenient, std::nullopt},
      {"lenient stray bits rejected", "Zh", Base64Rules{.lenient = true, .reject_stray_bits = true}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Old content shows that the decoder clears its output, whether it succeeds or fails.
    std::string out = "stale";
    const bool ok = base64_decode(c.in, out, c.rules);
    EXPECT_EQ(ok, c.out.has_value()) << c.name;
    if (c.out)
      EXPECT_EQ(out, *c.out) << c.name;
    else
      EXPECT_TRUE(out.empty()) << c.name;
  }
}

TEST(Base64, DecodesIntoOtherBufferTypes) {
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(base64_decode("+/8=", bytes));
  EXPECT_EQ(bytes, (std::vector<unsigned char>{0xfb, 0xff}));
  SecretBytes secret;
  ASSERT_TRUE(base64_decode("aHVudGVyMg==", secret));
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(secret.data()), secret.size()), "hunter2");
  // A failure part way leaves nothing of what was decoded so far.
  EXPECT_FALSE(base64_decode("aHVudGVy*g==", secret));
  // The first eight characters had already given the six bytes "hunter" when the '*' was met.
  EXPECT_TRUE(secret.empty());
}

}  // namespace
}  // namespace korvane::base
