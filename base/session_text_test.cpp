#include "base/session_text.h"

#include <gtest/gtest.h>

#include "base/unicode.h"

namespace korvane::base {
namespace {

using namespace std::string_literals;

TEST(SessionText, DecodesByMarkAndPattern) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBFhi", "hi"},
      {"\xFF\xFEh\0i\0"s, "hi"},
      {"\xFE\xFF\0h\0i"s, "hi"},
      {"h\0i\0"s, "hi"},
      {"\0h\0i"s, "hi"},
      {"A\0"s, "A"},  // two bytes are enough to pick UTF-16LE
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xC4\xE3\xBA\xC3", "\xE4\xBD\xA0\xE5\xA5\xBD"},  // GB18030 for the two ideographs "ni hao"
      {"\xEF\xBB\xBF"
       "a\xFF",
       "a\xEF\xBF\xBD"},  // a marked UTF-8 file keeps its bad byte as U+FFFD
      {"\xFF\xFE"
       "a\0\x00\xD8"s,
       "a\xEF\xBF\xBD"},  // an unpaired surrogate
      {"\xFF\xFE"
       "a\0b"s,
       "a\xEF\xBF\xBD"},  // an odd last byte
      {"", ""},
      {"\0\0"s, "\0\0"s},  // two zero bytes pick no UTF-16 and are valid UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(decode_session_text(c.bytes), c.text) << testing::PrintToString(c.bytes);
}

// The same session saved three ways, as the programs that write them do.
TEST(SessionText, TwinsInUtf16AndGb18030ReadAlike) {
  const std::string text = "[CONNECTION]\r\nHost=\xE6\x9C\x8D\xE5\x8A\xA1\xE5\x99\xA8\r\n";  // "server" in Chinese
  std::string utf16le;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = next_char_lossy(text, i);
    utf16le.push_back(static_cast<char>(c & 0xFF));
    utf16le.push_back(static_cast<char>(c >> 8));
  }
  const std::string gb18030 = "[CONNECTION]\r\nHost=\xB7\xFE\xCE\xF1\xC6\xF7\r\n";
  EXPECT_EQ(decode_session_text("\xFF\xFE" + utf16le), text);
  EXPECT_EQ(decode_session_text(utf16le), text);
  EXPECT_EQ(decode_session_text(gb18030), text);
}

}  // namespace
}  // namespace korvane::base
