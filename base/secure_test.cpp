#include "base/secure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace korvane::base {
namespace {

// Whether the object's own bytes (not its heap buffer) hold `text`.
template <class T>
bool object_holds(const T& object, std::string_view text) {
  unsigned char raw[sizeof(T)];
  std::memcpy(raw, static_cast<const void*>(&object), sizeof(T));
  return std::string_view(reinterpret_cast<const char*>(raw), sizeof raw).find(text) != std::string_view::npos;
}

TEST(SecretString, KeepsTextAndClearsOnMove) {
  SecretString a("hunter2-but-longer-than-sso-buffer");
  SecretString b = std::move(a);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(b.view(), "hunter2-but-longer-than-sso-buffer");
  b.clear();
  EXPECT_TRUE(b.empty());
}

TEST(SecretString, HandsOutItsOwnTextAsACString) {
  SecretString s;
  EXPECT_STREQ(s.c_str(), "");
  EXPECT_TRUE(s.empty());
  s.reserve(4);
  s.push_back('p');
  s += "ass";
  s += ':';
  s.append("");
  s.append("word");
  EXPECT_EQ(s.view(), "pass:word");
  EXPECT_EQ(s.size(), 9u);
  // The C string is the text itself, ended by a NUL, not a copy.
  EXPECT_EQ(s.c_str(), s.view().data());
  EXPECT_EQ(s.c_str()[s.size()], '\0');
  EXPECT_STREQ(SecretString("x").c_str(), "x");

  SecretString copy = s;
  EXPECT_EQ(copy, s);
  EXPECT_NE(copy.c_str(), s.c_str());
  copy = SecretString("other");
  EXPECT_EQ(copy.view(), "other");
  copy = s;
  EXPECT_EQ(copy.view(), "pass:word");
  s.clear();
  EXPECT_STREQ(s.c_str(), "");
}

TEST(SecretString, ShortTextIsNotKeptInsideTheObject) {
  // A std::string keeps short text in the object itself, where no allocator sees it.
  SecretString s("pw-123");
  EXPECT_FALSE(object_holds(s, "pw-123"));
  SecretString built;
  for (char c : std::string_view("pw-456")) built.push_back(c);
  EXPECT_FALSE(object_holds(built, "pw-456"));
  EXPECT_EQ(built.view(), "pw-456");
}

TEST(SecureZero, WipesBytes) {
  char buf[8] = {'s', 'e', 'c', 'r', 'e', 't', '!', '!'};
  secure_zero(buf, sizeof buf);
  for (char c : buf) EXPECT_EQ(c, 0);
}

}  // namespace
}  // namespace korvane::base
