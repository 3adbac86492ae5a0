// What the remote stores make of addresses and answers, without a server: S3 addresses and
// signatures, S3 error codes, WebDAV multistatus listings and failed replies.
#include <gtest/gtest.h>

#include "base/digest.h"
#include "sync/s3_error.h"
#include "sync/s3_signing.h"
#include "sync/s3_store.h"
#include "sync/store_url.h"
#include "sync/testing/s3_store_watch.h"
#include "sync/webdav_reply.h"
#include "testsupport/without_curl.h"

namespace korvane::sync {
namespace {

TEST(S3Signing, TheSignatureOfThePublishedExample) {
  // The bucket listing example of the Signature Version 4 documentation.
  S3Endpoint endpoint{"https", "s3.amazonaws.com", "", "examplebucket", false};
  const S3Address address = s3_address(endpoint, "", false, {{"prefix", "J"}, {"max-keys", "2"}});
  EXPECT_EQ(address.url, "https://examplebucket.s3.amazonaws.com/?max-keys=2&prefix=J");
  S3Credentials credentials{"us-east-1", "AKIAIOSFODNN7EXAMPLE",
                            base::SecretString("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY")};
  EXPECT_EQ(s3_authorization("GET", address, base::sha256_hex(""), "20130524T000000Z", credentials),
            "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, "
            "SignedHeaders=host;x-amz-content-sha256;x-amz-date, "
            "Signature=34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7");
  EXPECT_EQ(amz_date(784111777), "19941106T084937Z");
  EXPECT_EQ(amz_date(0), "19700101T000000Z");
}

TEST(S3Signing, AddressesOfEachStyle) {
  struct AddressCase {
    S3Endpoint endpoint;
    std::string key;
    bool has_key;
    QueryParams query;
    std::string url;
  };
  const S3Endpoint path_style{"https", "s3.example", "", "b", true};
  const S3Endpoint virtual_host{"https", "s3.example", "", "b", false};
  const S3Endpoint based{"http", "127.0.0.1:9000", "/base", "b", true};
  for (const AddressCase& c : std::vector<AddressCase>{
           {path_style, "k/sub/vault.json", true, {}, "https://s3.example/b/k/sub/vault.json"},
           {virtual_host, "k/sub/vault.json", true, {}, "https://b.s3.example/k/sub/vault.json"},
           {virtual_host, "", false, {}, "https://b.s3.example/"},
           {path_style, "", false, {}, "https://s3.example/b"},
           {based, "a b/\xc3\xa9~", true, {}, "http://127.0.0.1:9000/base/b/a%20b/%C3%A9~"},
           {path_style,
            "",
            false,
            {{"list-type", "2"}, {"prefix", "a/b/"}, {"delimiter", "/"}},
            "https://s3.example/b?delimiter=%2F&list-type=2&prefix=a%2Fb%2F"},
       }) {
    EXPECT_EQ(s3_address(c.endpoint, c.key, c.has_key, c.query).url, c.url);
  }
}

TEST(S3Signing, OpeningNormalisesTheLocation) {
  location::S3 where{" https://S3.Example:443/ ", " ", " b ", " //team/sync// ", false, " AKID "};
  auto store = S3Store::open(where, base::SecretString("s"), {});
  ASSERT_TRUE(store) << store.error().reason;
  EXPECT_EQ(testing::endpoint(**store).host, "s3.example");
  EXPECT_EQ(testing::region(**store), "us-east-1");
  EXPECT_EQ((*store)->key_of("/korvane-sync/v1/vault.json/"), "team/sync/korvane-sync/v1/vault.json");
  EXPECT_EQ((*store)->key_of("a/../b").error(), SyncFormatError::io("not a path in the store: a/../b"));

  struct RefusedCase {
    location::S3 where;
    std::string reason;
  };
  for (const RefusedCase& c : std::vector<RefusedCase>{
           {{"ftp://s3.example", "", "b", "", false, "a"}, "not an S3 address: ftp://s3.example"},
           {{"https://s3.example", "", "a/b", "", false, "a"}, "not a bucket name: a/b"},
           {{"https://s3.example", "", "   ", "", false, "a"}, "not a bucket name: "},
       }) {
    const auto refused = S3Store::open(c.where, base::SecretString("s"), {});
    ASSERT_FALSE(refused) << c.reason;
    EXPECT_EQ(refused.error(), SyncFormatError::io(c.reason));
  }
}

TEST(S3Errors, CodesDecideBeforeStatuses) {
  const auto error_body = [](std::string_view code, std::string_view message) {
    return "<?xml version=\"1.0\"?><Error><Code>" + std::string(code) + "</Code><Message>" + std::string(message) +
           "</Message></Error>";
  };
  const S3ErrorText parsed = parse_s3_error(error_body("NoSuchKey", "gone &amp; away"));
  EXPECT_EQ(parsed.code, "NoSuchKey");
  EXPECT_EQ(parsed.message, "gone & away");
  EXPECT_EQ(parse_s3_error("<html>not xml").code, "");

  struct MapCase {
    long status;
    std::string code;
    std::string message;
    SyncFormatError error;
  };
  for (const MapCase& c : std::vector<MapCase>{
           {503, "SlowDown", "", SyncFormatError::unavailable("SlowDown (HTTP 503)")},
           {404, "NoSuchKey", "", SyncFormatError::plain(SyncErrorCase::not_found)},
           {404, "NoSuchBucket", "", SyncFormatError::io("no such bucket (HTTP 404)")},
           {403, "SignatureDoesNotMatch", "x", SyncFormatError::plain(SyncErrorCase::unauthorized)},
           {400, "AuthorizationHeaderMalformed", "wrong region",
            SyncFormatError::io("another address or region: wrong region")},
           {409, "ConditionalRequestConflict", "", SyncFormatError::plain(SyncErrorCase::changed)},
           {504, "", "", SyncFormatError::plain(SyncErrorCase::timeout)},
           {503, "", "", SyncFormatError::unavailable("unavailable (HTTP 503)")},
           {429, "", "busy", SyncFormatError::unavailable("unavailable: busy")},
           {418, "", "", SyncFormatError::io("HTTP 418")},
           {400, "InvalidArgument", "", SyncFormatError::io("InvalidArgument (HTTP 400)")},
           {412, "nosuchkey", "", SyncFormatError::plain(SyncErrorCase::changed)},
       }) {
    EXPECT_EQ(map_s3_error(c.status, c.code, c.message), c.error) << c.status << " " << c.code;
  }
}

TEST(WebDavAnswers, MultistatusReadsByLocalNameInAnyCase) {
  const std::string upper = R"(<?xml version="1.0"?>
<D:MULTISTATUS xmlns:D="DAV:">
 <D:response><D:href>/dav/v1/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype>
  </D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>
 <D:response><D:href> /dav/v1/vault.json </D:href>
  <D:propstat><D:prop><D:getetag/></D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>
  <D:propstat><D:prop><D:getetag>W/"1-2"</D:getetag><D:getcontentlength>12</D:getcontentlength>
   <D:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</D:getlastmodified><D:resourcetype/></D:prop>
   <D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>
 <D:response><D:href>/dav/v1/only-404</D:href>
  <D:propstat><D:prop><D:getetag>"x"</D:getetag></D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>
 </D:response>
 <D:response><D:href>/dav/v1/refused</D:href><D:status>HTTP/1.1 403 Forbidden</D:status></D:response>
</D:MULTISTATUS>)";
  const auto read = read_multistatus(upper);
  ASSERT_TRUE(read) << read.error().reason;
  const std::vector<DavEntry> expected{
      {"/dav/v1/", std::nullopt, std::nullopt, std::nullopt, true},
      {"/dav/v1/vault.json", R"(W/"1-2")", "Sun, 06 Nov 1994 08:49:37 GMT", 12, false},
      {"/dav/v1/only-404", std::nullopt, std::nullopt, std::nullopt, false},
  };
  EXPECT_EQ(*read, expected);
  std::string lower = upper;
  for (const auto& [from, to] : {std::pair{"D:", "d:"}, {"MULTISTATUS", "multistatus"}, {"xmlns:D", "xmlns:d"}}) {
    for (std::size_t at = lower.find(from); at != std::string::npos; at = lower.find(from, at + 1)) {
      lower.replace(at, std::string_view(from).size(), to);
    }
  }
  EXPECT_EQ(read_multistatus(lower), read);
  EXPECT_EQ(dav_entry_etag(expected[1], std::nullopt), R"(e:"1-2")");

  for (const std::string bad : {R"(<!DOCTYPE d [<!ENTITY x "y">]><d:multistatus xmlns:d="DAV:">&x;</d:multistatus>)",
                                "<d:multistatus><d:response></d:multistatus>"}) {
    const auto refused = read_multistatus(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_TRUE(refused.error().reason.starts_with("an unreadable listing: ")) << refused.error().reason;
  }
}

HttpReply reply_of(long status, std::string body) {
  HttpReply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

TEST(WebDavAnswers, FailedRepliesNameTheRequestAndThePagesWords) {
  struct ReplyCase {
    long status;
    std::string body;
    SyncFormatError error;
  };
  const std::string url = "http://user:secret@127.0.0.1/dav/a%20b";
  for (const ReplyCase& c : std::vector<ReplyCase>{
           {503, "<html><head><title>Ignored</title></head><BODY><h1>Down &amp;lt; for now</h1></body></html>",
            SyncFormatError::unavailable(
                "GET http://127.0.0.1/dav/a b: HTTP 503 Service Unavailable (Down &lt; for now)")},
           {500, "", SyncFormatError::unavailable("GET http://127.0.0.1/dav/a b: HTTP 500 Internal Server Error")},
           {409, "a > b <unclosed", SyncFormatError::io("GET http://127.0.0.1/dav/a b: HTTP 409 Conflict (a > b)")},
           {401, "<body>go away</body>", SyncFormatError::plain(SyncErrorCase::unauthorized)},
           {412, "", SyncFormatError::plain(SyncErrorCase::changed)},
           {599, "", SyncFormatError::unavailable("GET http://127.0.0.1/dav/a b: HTTP 599 <unknown status code>")},
       }) {
    EXPECT_EQ(webdav_reply_error("GET", url, reply_of(c.status, c.body)), c.error) << c.status;
  }
  const SyncFormatError long_page = webdav_reply_error("PUT", "http://h/x", reply_of(502, std::string(300, 'w')));
  EXPECT_EQ(long_page.reason, "PUT http://h/x: HTTP 502 Bad Gateway (" + std::string(160, 'w') + "…)");
}

// Where libcurl cannot be opened a store's address is not read, and the reason says so rather
// than that memory ran out.
TEST(StoreAddresses, WithoutLibcurlTheReasonNamesIt) {
  if (!testsupport::without_curl()) return testsupport::expect_passes_without_curl();
  const auto parsed = parse_store_url("https://127.0.0.1:1/dav");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().code, SyncErrorCase::io);
  EXPECT_EQ(parsed.error().reason, "libcurl could not be loaded");
  const auto resolved = resolve_url("https://127.0.0.1:1/dav/", "vault.json");
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().reason, "libcurl could not be loaded");
}

}  // namespace
}  // namespace korvane::sync
