#include "base/secure.h"

#include <gtest/gtest.h>

namespace korvane::base {
namespace {

TEST(SecretString, KeepsTextAndClearsOnMove) {
  SecretString a("hunter2-but-longer-than-sso-buffer");
  SecretString b = std::move(a);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(b.view(), "hunter2-but-longer-than-sso-buffer");
  b.clear();
  EXPECT_TRUE(b.empty());
}

TEST(SecureZero, WipesBytes) {
  char buf[8] = {'s', 'e', 'c', 'r', 'e', 't', '!', '!'};
  secure_zero(buf, sizeof buf);
  for (char c : buf) EXPECT_EQ(c, 0);
}

}  // namespace
}  // namespace korvane::base
