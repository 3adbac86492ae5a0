/*
 * Checks decoding and saving as a pair: most cases decode bytes, compare text and format, and
 * expect the save to return the original bytes. The legacy samples come from the iconv program, so
 * the code under test does not produce its own input. The remaining cases cover the zero-byte
 * limit and characters an encoding lacks.
 */
#include "ssh/sftp/text_format.h"

#include <gtest/gtest.h>

#include "testsupport/process.h"

namespace korvane::ssh::sftp {
namespace {

std::vector<std::uint8_t> b(std::string_view s) {
  return {s.begin(), s.end()};
}

// Bytes made by iconv, the way another program would have written the file.
std::string iconv_to(const std::string& encoding, const std::string& utf8) {
  // The text travels as the positional argument $1, so the shell does not interpret it; the
  // encoding is pasted into the command and must be a plain name.
  auto r = testsupport::run({"sh", "-c", "printf '%s' \"$1\" | iconv -f UTF-8 -t " + encoding, "sh", utf8});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  return r.output;
}

TEST(TextFormat, Utf8MarkAndLineEndings) {
  struct Case {
    std::string bytes;
    std::string text;
    TextFormat format;
  };
  const Case cases[] = {
      {"abc", "abc", {}},
      {"\xEF\xBB\xBF"
       "abc",
       "abc",
       {"UTF-8", true, false, false}},
      {"a\r\nb\r\n", "a\nb\n", {"UTF-8", false, true, false}},
      {"a\r\nb\nc", "a\r\nb\nc", {"UTF-8", false, false, true}},
      {"a\rb", "a\rb", {}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    auto d = decode_text(b(c.bytes));
    ASSERT_TRUE(d) << c.bytes;
    EXPECT_EQ(d->text, c.text);
    EXPECT_EQ(d->format, c.format);
    auto back = encode_for_save(d->text, d->format);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, b(c.bytes)) << "saved unchanged, byte for byte";
  }
  auto crlf = decode_text(b("a\r\nb\r\n"));
  // The new line "c" takes on the file's CR LF style, although the editor text holds only LF.
  EXPECT_EQ(*encode_for_save("a\nb\nc", crlf->format), b("a\r\nb\r\nc"));
  EXPECT_EQ(*encode_for_save("a\r\nb", TextFormat{}), b("a\nb")) << "a pasted CR LF becomes LF";
}

TEST(TextFormat, WhatIsNotText) {
  // 0xFF never occurs in UTF-8, and the mark rules out a legacy encoding.
  EXPECT_FALSE(decode_text(b("\xEF\xBB\xBF\xFF")));
  std::string z(9000, 'a');
  // The last index within the 8192 bytes searched; the next one is already outside.
  z[8191] = '\0';
  EXPECT_FALSE(decode_text(b(z)));
  z[8191] = 'a';
  z[8192] = '\0';
  auto late = decode_text(b(z));
  ASSERT_TRUE(late);
  EXPECT_EQ(late->text.size(), 9000u);
}

TEST(TextFormat, LegacyEncodingsRoundTrip) {
  const std::string japanese =
      "これは日本語のテキストです。文字コードの判定を確かめるために、少し長めの文章を用意しました。";
  const std::string sjis = iconv_to("SHIFT_JIS", japanese);
  auto d = decode_text(b(sjis));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->format.encoding, "Shift_JIS");
  EXPECT_EQ(d->text, japanese);
  EXPECT_EQ(*encode_for_save(d->text, d->format), b(sjis));

  const std::string chinese = "这是一个简体中文的文本文件，用来测试字符编码的检测是否正确，内容稍微长一些会更好。";
  const std::string gbk = iconv_to("GBK", chinese);
  auto g = decode_text(b(gbk));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->format.encoding, "GBK");
  EXPECT_EQ(g->text, chinese);
}

TEST(TextFormat, UnencodableCharactersStopTheSave) {
  TextFormat latin{"windows-1252", false, false, false};
  auto e = encode_for_save("caf\xC3\xA9 \xE6\xBC\xA2", latin);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().encoding, "windows-1252");
  // The é before it exists in windows-1252 as 0xE9, so the search passes it and stops at U+6F22.
  EXPECT_EQ(e.error().character, U'\u6F22');
  EXPECT_EQ(*encode_for_save("caf\xC3\xA9", latin), b("caf\xE9"));
}

}  // namespace
}  // namespace korvane::ssh::sftp
