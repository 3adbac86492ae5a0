/*
 * Checks code generation against fixed vectors, secret decoding against good and bad spellings,
 * and prompt recognition against a table of questions. The key in the first test and the plain
 * secret in the decoding test are the same 20 bytes, once raw and once in base32.
 */
#include "ssh/auth/otp.h"

#include <gtest/gtest.h>

namespace korvane::ssh {
namespace {

SecretBytes bytes_of(std::string_view s) {
  return SecretBytes(s.begin(), s.end());
}

TEST(Totp, MatchesTheRfc6238VectorsWithLeadingZeros) {
  const auto key = bytes_of("12345678901234567890");
  // The third and fourth times checked show the step: 1111111109 / 30 is 37037036 and 1111111111 /
  // 30 is 37037037, so two seconds apart give different codes. The last time does not fit in 32
  // bits.
  const std::vector<std::pair<std::uint64_t, const char*>> cases = {{59, "287082"},         {1111111109, "081804"},
                                                                    {1111111111, "050471"}, {1234567890, "005924"},
                                                                    {2000000000, "279037"}, {20000000000, "353130"}};
  for (auto [t, code] : cases) EXPECT_EQ(totp_code(key, t / 30).view(), code) << t;
}

TEST(Totp, AKeyLongerThanTheBlockIsHashedFirst) {
  auto key = decode_otp_secret(
      "AAAQEAYEAUDAOCAJBIFQYDIOB4IBCEQTCQKRMFYYDENBWHA5DYPSAIJCEMSCKJRHFAUSUKZMFUXC6MBRGIZTINJWG44DSOR3HQ6T4P2AIFBEGRCFIZDUQS"
      "KKJNGE2TSPKBIVEU2UKVLFOWCZLJNVYXK6L5QGCYTD");
  ASSERT_TRUE(key);
  // 160 characters of five bits make 100 bytes, well over the 64-byte block of HMAC-SHA1.
  EXPECT_EQ(key->size(), 100u);
  EXPECT_EQ(totp_code(*key, 1).view(), "695482");
}

TEST(OtpSecret, NormalisesAndDecodesBase32) {
  auto plain = decode_otp_secret("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::string(plain->begin(), plain->end()), "12345678901234567890");
  // Spaces, dashes with trailing padding, and the full-width space U+3000 must all vanish, in
  // either letter case.
  for (const char* variant : {"gezd gnbv gy3t qojq gezd gnbv gy3t qojq", "GEZD-GNBV-GY3T-QOJQ-GEZD-GNBV-GY3T-QOJQ====",
                              "gezdgnbvgy3tqojq\u3000gezdgnbvgy3tqojq"}) {
    auto v = decode_otp_secret(variant);
    ASSERT_TRUE(v) << variant;
    EXPECT_EQ(*v, *plain) << variant;
  }
  EXPECT_EQ(decode_otp_secret("AAAAAAAAAAAAAAAA")->size(), 10u);
  // 17 characters carry 85 bits: ten bytes, with the last five bits dropped.
  EXPECT_EQ(decode_otp_secret("AAAAAAAAAAAAAAAAA")->size(), 10u);
  EXPECT_EQ(decode_otp_secret("   ").error(), OtpSecretError::Empty);
  EXPECT_EQ(decode_otp_secret("").error(), OtpSecretError::Empty);
  // "A" is in the alphabet but too short for one byte; the others each hold one character outside
  // A to Z and 2 to 7.
  for (const char* bad : {"A", "GEZDGNB0", "GEZDGNB1", "GEZD8NBV", "GEZD9NBV", "GEZ!GNBV"})
    EXPECT_EQ(decode_otp_secret(bad).error(), OtpSecretError::Invalid) << bad;
}

TEST(PromptClassification, MarksOneTimeCodeQuestions) {
  using P = std::optional<std::string>;
  struct Case {
    P match;
    const char* name;
    const char* instructions;
    std::vector<std::string> prompts;
    std::vector<bool> marks;
  };
  // An empty match selects the usual words. The match made of colons and spaces must act the same
  // way, while "Token:" must turn the usual words off.
  const std::vector<Case> cases = {
      {{}, "", "", {"Verification code:"}, {true}},
      {{}, "", "", {"Enter 2FA token"}, {true}},
      {{}, "", "", {"OTP:"}, {true}},
      {{}, "", "", {"动态密码\uFF1A"}, {true}},
      {{}, "", "two-factor login", {"Password:"}, {false}},
      {{}, "Two factor authentication", "", {"Response:"}, {true}},
      {{}, "Two factor authentication", "", {"Response:", "Other:"}, {false, false}},
      {{}, "", "", {"Enter your passcode\u0130"}, {true}},
      {P("Token:"), "", "", {"Enter TOKEN now"}, {true}},
      {P("Token:"), "", "", {"Verification code:"}, {false}},
      {P(" :\uFF1A: "), "", "", {"Verification code:"}, {true}},
      {{}, "", "", {"Name of the hotpot"}, {true}},  // "otp" inside a longer word
      {{}, "", "", {"Password:", "verification code"}, {false, true}},
      {{}, "", "", {}, {}},
  };
  for (const auto& c : cases) {
    // An empty prompt list has no first element to name in the failure message.
    EXPECT_EQ(classify_prompt(c.match, c.name, c.instructions, c.prompts), c.marks)
        << (c.prompts.empty() ? "(none)" : c.prompts[0]);
  }
}

}  // namespace
}  // namespace korvane::ssh
