/*
 * Checks the readers that turn a server's answer into dates, XML records and etags. Dates are read
 * from plain text and from a header list, XML comes back as a list of records or an error, and
 * etags are built from an entity tag or from a change time and the server's present. The tests
 * call these functions directly on literal input, so no connection is needed.
 */
#include <gtest/gtest.h>

#include "sync/http_date.h"
#include "sync/http_etag.h"
#include "sync/sync_store.h"
#include "sync/xml_elements.h"

namespace korvane::sync {
namespace {

TEST(HttpDateTest, ReadsOnlyTheFixedForm) {
  struct DateCase {
    std::string_view text;
    std::optional<std::uint64_t> seconds;
  };
  // The weekday is not checked, nor is text after GMT. Second 60 runs into the next minute, so 29
  // Feb 2000 23:59:60 equals midnight of 1 March, and 31 Feb 2001 counts on to 3 March.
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
  // One control character such as 0x7f refuses the whole value, although the date before it is
  // readable.
  EXPECT_EQ(server_date({{"date", "Thu, 01 Jan 1970 00:01:00 GMT\x7f"}}), std::nullopt);
  EXPECT_EQ(server_date({}), std::nullopt);
}

TEST(XmlElementsTest, ElementsEndChildrenFirstWithTheirLocalNames) {
  const auto records = read_xml_elements(
      R"(<?xml version="1.0"?><!-- listing --><s3:a xmlns:s3="urn:x"><s3:Key> a &amp; b&#x21; </s3:Key><c/>tail<![CDATA[<raw>]]></s3:a>)");
  ASSERT_TRUE(records) << records.error().reason;
  // A record holds the parent's name, the element's own name and its text. The self-closed c
  // leaves no record, and a child's text is not repeated in its parent.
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

TEST(HttpEtagTest, EntityTagsAreEscapedAndComeBack) {
  const std::string etag = entity_etag(R"(W/"50%~off")");
  // The weak mark W/ is dropped, and ~ is escaped so that the tag's own text cannot be taken for
  // the ~r of an unsettled etag.
  EXPECT_EQ(etag, R"(e:"50%25%7Eoff")");
  EXPECT_EQ(etag.find("~r"), std::string::npos);
  EXPECT_EQ(etag_entity_tag(etag), R"("50%~off")");
  EXPECT_EQ(etag_entity_tag("t:x:0"), std::nullopt);
  EXPECT_EQ(etag_entity_tag("123-4"), std::nullopt);
}

TEST(HttpEtagTest, TimeEtagsSettleThreeSecondsAfterTheirChange) {
  const std::string_view modified = "Sun, 06 Nov 1994 08:49:37 GMT";  // 784111777
  // The change is at 784111777, so 784111780 is exactly three seconds later and settles, while
  // 784111779 below does not.
  const std::string settled = time_etag(modified, 5, 784111780);
  EXPECT_EQ(settled, "t:Sun, 06 Nov 1994 08:49:37 GMT:5");
  EXPECT_EQ(time_etag(modified, 5, 784111790), settled);
  const std::string early = time_etag(modified, 5, 784111779);
  const std::string again = time_etag(modified, 5, 784111779);
  EXPECT_NE(early.find("~r"), std::string::npos);
  // Equal input gives two different unsettled etags, yet etags_match accepts them as a pair.
  EXPECT_NE(early, again);
  EXPECT_TRUE(etags_match(early, again));
  EXPECT_TRUE(etags_match(early, settled));
  // A change time after the server's present, an unknown date or time: never settled.
  EXPECT_NE(time_etag(modified, 5, 784111000).find("~r"), std::string::npos);
  EXPECT_NE(time_etag(modified, 5, std::nullopt).find("~r"), std::string::npos);
  EXPECT_TRUE(time_etag(std::nullopt, 0, 784111790).starts_with("t::0~r"));
  EXPECT_TRUE(time_etag("100% ~ sure", 1, 5).starts_with("t:100%25 %7E sure:1~r"));
}

}  // namespace
}  // namespace korvane::sync
