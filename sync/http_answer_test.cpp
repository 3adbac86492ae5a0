#include <gtest/gtest.h>

#include "sync/http_date.h"
#include "sync/xml_elements.h"

namespace korvane::sync {
namespace {

TEST(HttpDateTest, ReadsOnlyTheFixedForm) {
  struct DateCase {
    std::string_view text;
    std::optional<std::uint64_t> seconds;
  };
  for (const DateCase& c : std::vector<DateCase>{
           {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
           {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
           {"Whatever 06 Nov 1994 08:49:37 GMT trailing", 784111777},
           {"Sun, 29 Feb 2000 23:59:60 GMT", 951868800},
           {"Sun, 31 Feb 2001 00:00:00 GMT", 983577600},
           {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
           {"Sun, 06 nov 1994 08:49:37 GMT", std::nullopt},
           {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
           {"Wed, 31 Dec 1969 23:59:59 GMT", std::nullopt},
           {"Sun, 00 Nov 1994 08:49:37 GMT", std::nullopt},
           {"Sun, 06 Nov 1994 08:49 GMT", std::nullopt},
           {"Sun, 06 Nov 1994", std::nullopt},
       }) {
    EXPECT_EQ(parse_http_date(c.text), c.seconds) << c.text;
  }
  EXPECT_EQ(server_date({{"Content-Type", "x"}, {"DATE", "  Thu, 01 Jan 1970 00:01:00 GMT "}}), 60u);
  EXPECT_EQ(server_date({{"date", "Thu, 01 Jan 1970 00:01:00 GMT\x7f"}}), std::nullopt);
  EXPECT_EQ(server_date({}), std::nullopt);
}

TEST(XmlElementsTest, ElementsEndChildrenFirstWithTheirLocalNames) {
  const auto records = read_xml_elements(
      R"(<?xml version="1.0"?><!-- listing --><s3:a xmlns:s3="urn:x"><s3:Key> a &amp; b&#x21; </s3:Key><c/>tail<![CDATA[<raw>]]></s3:a>)");
  ASSERT_TRUE(records) << records.error().reason;
  EXPECT_EQ(*records, (std::vector<ElementRecord>{{"a", "Key", "a & b!"}, {"", "a", "tail<raw>"}}));
  const auto plain = read_xml_elements("<a><b>x</b><c/></a>");
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, (std::vector<ElementRecord>{{"a", "b", "x"}, {"", "a", ""}}));
}

TEST(XmlElementsTest, MalformedOrDeclaringDocumentsAreRefused) {
  for (std::string_view bad : {
           "<a><b></a>",
           "<a>\xff</a>",
           "<a>&undeclared;</a>",
           R"(<!DOCTYPE a [<!ENTITY big "xxxxxxxx">]><a>&big;</a>)",
           R"(<!DOCTYPE a SYSTEM "http://127.0.0.1/x.dtd"><a/>)",
       }) {
    const auto records = read_xml_elements(bad);
    ASSERT_FALSE(records) << bad;
    EXPECT_EQ(records.error().code, SyncErrorCase::io);
    EXPECT_TRUE(records.error().reason.starts_with("an unreadable answer: ")) << records.error().reason;
  }
}

}  // namespace
}  // namespace korvane::sync
