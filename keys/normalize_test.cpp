#include "keys/normalize.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane::keys {
namespace {

// The same RSA key throughout, damaged in a different place each time.
constexpr std::string_view kRsaHead =
    "-----BEGIN RSA PRIVATE KEY-----\n"
    "MIICWwIBAAKBgQDGWyk6IQCIIt+X2qyMzfE8VitJHB8h+OalpvlVbxYtvfn8TRUR\n"
    "58gLvYh4YAoC7khsAAUuN0UT8I4rNzgJXgMO32prD1uFGI9THm08TM6MdZ0EFMzC\n"
    "3YE2vJHx/CnCinYdecz6DGSZ8VMkD/GVDm2WIFy8r+rx3QxAusPHzXYKxQIDAQAB\n"
    "AoGAXBaSi1QrBQj7uWpiVXR/HL38lpKhuYnuutVMSGesakwatRGsSIXND/ZMV2Zu\n"
    "/3FU2h8gSJaMUXeK6XFXaLHmxLwcPQPhe2YoLZlkPtAZ4Jz2MswPSZqkCgslFyW4\n";
constexpr std::string_view kRsaTail =
    "AflyxYlcDJZvMxqsXUEnsHtSymCYjdGRfQJAB5nqcGlS2rfOrvd7pOEYC7Ni66W6\n"
    "2hY+52dkcsIuVqELtzra6qXZ96E1E/mDhdzJ3XDKmRANKD8aLpFeDq3PWQJAffEf\n"
    "pi2ZQfv6gM3NFn16F4JG4/r+TuNN8CyALLUupQqxQmD2/yenRzWC8598lNvUapDq\n"
    "IS7Uz3QYdVeTH+8LKQJADpLuB7R47QFdvfnU/BB+5f0Gpl0e/QDpm1iZ7UNrT0iV\n"
    "F8i7nUZTAx9Dzjt7syeDeANlSRffDRBook+B2gFxBg==\n"
    "-----END RSA PRIVATE KEY-----\n";

std::string rsa(std::string_view factors) {
  return std::string(kRsaHead) + std::string(factors) + std::string(kRsaTail);
}

// A key text whose private numbers do not belong to its public half is refused: taken,
// it would give a public key that is not the user's and an OpenSSH text that reads back
// as unreadable, or not at all.
TEST(NormalizeKey, KeysWhosePartsDisagreeAreRefused) {
  struct Case {
    std::string name;
    std::string text;
  };
  const Case cases[] = {
      {"the intact key", rsa("PQaOMm2MyKm1jIOLQVUzkg9Mw5YDMpCCtsJ6Mnpnsd18gcECQQD+S0a9dBPeXw5Y\n"
                             "XFbRca5MgO47acjUXbIRz6EllksdlWk7iJQf/Gvfe9htlhWcdp7vfVN8GWFlDHhx\n"
                             "XtLr/SDpAkEAx6/RLFcmlSVZebQBdqUrpSgi0jehn5160BcXYa3YmUJL6d2yYmr9\n")},
      // Found by the fuzz target: the converted text no longer read back.
      {"p equal to q", rsa("PQaOMm2MyKm1jIOLQVUzkg9Mw5YDMpCCtsJ6Mnpnsd18gcECQQDHr9EsVyaVJVl5\n"
                           "tAF2pSulKCLSN6GfnXrQFxdhrdiZQkvp3bJiav0B+XLFiVwMlm8zGqxdQSewe1LK\n"
                           "YJiN0ZF9AkEAx6/RLFcmlSVZebQBdqUrpSgi0jehn5160BcXYa3YmUJL6d2yYmr9\n")},
      {"one bit of p", rsa("PQaOMm2MyKm1jIOLQVUzkg9Mw5YDMpCCtsJ6Mnpnsd18gcECQQD+S0a9dBPeXw5Y\n"
                           "XFbRca5MgO47acjUWbIRz6EllksdlWk7iJQf/Gvfe9htlhWcdp7vfVN8GWFlDHhx\n"
                           "XtLr/SDpAkEAx6/RLFcmlSVZebQBdqUrpSgi0jehn5160BcXYa3YmUJL6d2yYmr9\n")},
      {"another key's EC point",
       "-----BEGIN EC PRIVATE KEY-----\n"
       "MHcCAQEEIITiM7P8gb2L5EkE1s8Hb4Y4dmn2TKty/A+aQDSQoNuJoAoGCCqGSM49\n"
       "AwEHoUQDQgAE0cus+bGTd29cgmnpFTqGyL0s3sEwuJeWiOA4asu0EgJZc3Ew4QIQ\n"
       "sGYhh/w/Y8n1vkQ7UfhxekLeMr2sAjvCmg==\n"
       "-----END EC PRIVATE KEY-----\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto key = normalize_private_key(c.text);
    if (c.name == "the intact key") {
      ASSERT_TRUE(key);
      auto again = normalize_private_key(key->text.view());
      ASSERT_TRUE(again);
      EXPECT_EQ(again->public_key, key->public_key);
      continue;
    }
    EXPECT_FALSE(key);
    if (!key) {
      EXPECT_EQ(key.error(), PastedKeyError::Unreadable);
    }
  }
}

}  // namespace
}  // namespace korvane::keys
