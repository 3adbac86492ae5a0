/*
 * Checks the rules for a sync location's address, its JSON form, and the setup codes that carry a
 * location with its login to another device. The address tests are plain tables that need no
 * set-up. The setup code tests share a fixture whose vault and key ring are made first, with one
 * password; it wraps any JSON text in a real code and reads that code back. A case can therefore
 * feed in text the writer would never produce and see how the reader answers.
 */
#include "hosts/sync/location.h"

#include <gtest/gtest.h>

#include "sync/setup_code.h"
#include "sync/testing/test_source.h"
#include "sync/vault.h"

namespace korvane::hosts::sync_worker {
namespace {

TEST(IsHttpUrl, FollowsWhatABrowserAccepts) {
  const struct {
    std::string_view text;
    bool ok;
  } cases[] = {
      {"https://dav.example/remote.php", true},
      {"HTTP://dav.example", true},
      {"https:\\\\dav.example\\dav", true},
      {"https:dav.example", true},
      {"https:////dav.example", true},
      {"http://[::1]:8080/dav", true},
      {"http://127.0.0.1", true},
      {"ftp://dav.example", false},
      {"https://", false},
      {"dav.example", false},
      {"", false},
      {"http://exa mple.com", false},
      // The URL Standard's rules: a space in the path is encoded, a bad IPv4 host refused.
      {"https://cloud.example/remote.php/dav/files/me/My Sync", true},
      {" https://dav.example/a\tb ", true},
      {"http://999.1.1.1", false},
      {"http://1.2.3.4.5", false},
      {"http://1.2.3.256", false},
      {"http://0x7f.1", true},
      {"http://1.2.3.4.", true},
      {"http://example.com:65536", false},
      {"http://example.com:8o", false},
      {"http://[::1", false},
      {"http://a%20b.example", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_http_url(c.text), c.ok) << c.text;
}

// As the set-up dialogs keep it, so that a joined device shows what the first one shows.
TEST(IsHttpUrl, AFolderWithASpaceIsKeptAsTyped) {
  auto made =
      make_webdav_location(" https://cloud.example/remote.php/dav/files/me/My Sync ", "me", base::SecretString("pw"));
  // The value is read through the result below, so a refused address has to end the test here.
  ASSERT_TRUE(made);
  // Only the outer spaces go. The inner one stays a plain space and does not become %20, although
  // the address check accepts it as if encoded.
  EXPECT_EQ(std::get<sync::location::WebDav>(made->location).url,
            "https://cloud.example/remote.php/dav/files/me/My Sync");
}

TEST(LoginTravelsInClear, PlainHttpToAnotherMachineOnly) {
  const struct {
    std::string_view url;
    bool in_clear;
  } cases[] = {
      {"https://dav.example/remote.php", false},
      {"http://dav.example/remote.php", true},
      {" HTTP:\\\\dav.example\\dav ", true},
      {"http://192.168.1.20/dav", true},
      {"http://127.0.0.1:8080/dav", false},
      {"http://localhost/dav", false},
      {"http://[::1]:8080/dav", false},
      {"http://me@127.0.0.1.evil.example/dav", true},
      {"ftp://dav.example", false},
  };
  for (const auto& c : cases) EXPECT_EQ(login_travels_in_clear(c.url), c.in_clear) << c.url;
}

TEST(SyncLocationJson, WritesKindFirstAndReadsBack) {
  const sync::SyncLocation s3 = sync::location::S3{"https://s3.example", "eu", "bucket", "p", true, "AKIA"};
  const auto json = sync_location_json(s3);
  // The whole text is compared, so the order of the keys is part of the check: kind comes first
  // and the rest are not sorted by name.
  EXPECT_EQ(json.dump(), R"({"kind":"s3","endpoint":"https://s3.example","region":"eu","bucket":"bucket","prefix":"p",)"
                         R"("path_style":true,"access_key":"AKIA"})");
  EXPECT_EQ(read_sync_location(json), s3);
  // Four ways to be refused: a kind in the wrong letter case, a missing username, a path that is a
  // number, and no kind at all.
  for (const char* bad : {R"({"kind":"WebDav","url":"x","username":"u"})", R"({"kind":"webdav","url":"x"})",
                          R"({"kind":"folder","path":7})", R"({"path":"/x"})"}) {
    // The parser throws on broken syntax, so these texts must be valid JSON; what is refused is
    // their content.
    EXPECT_FALSE(read_sync_location(nlohmann::ordered_json::parse(bad))) << bad;
  }
}

class SetupCodeTest : public ::testing::Test {
 protected:
  // The password given here has to match the one in read(), or each code would fail before its
  // contents are looked at.
  void SetUp() override { ring_ = *sync::create_vault(store_, "pw", {64, 1, 1}, source_); }
  // Passes the text on as raw bytes without parsing it, which is how malformed JSON gets inside a
  // well-formed code.
  std::string code_of(std::string_view json) {
    return *sync::make_setup_code(store_, ring_,
                                  std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()), source_);
  }
  std::expected<CheckedLocation, SyncError> read(std::string_view json) { return read_setup_code(code_of(json), "pw"); }

  // Declared before store_, which is made from it; members are built in this order and destroyed
  // in reverse, so the folder outlasts the store.
  sync::testing::TempFolder folder_;
  sync::FolderStore store_ = folder_.store();
  sync::testing::CountingSource source_;
  sync::SyncKeyRing ring_;
};

// A folder name with a space comes back as the first device typed it.
TEST_F(SetupCodeTest, TheWrittenCodeReadsBackAsItsLocationAndLogin) {
  const sync::SyncLocation dav = sync::location::WebDav{"https://dav.example/dav/Kv Sync", "alice"};
  // The quote and the newline would break the JSON text if written raw, so they show that the
  // writer escapes them.
  const base::SecretString json = code_in_json(dav, "p\"w\n");
  EXPECT_EQ(json.view(), R"({"location":{"kind":"webdav","url":"https://dav.example/dav/Kv Sync","username":"alice"},)"
                         R"("login":"p\"w\n"})");
  auto read_back = read(json.view());
  ASSERT_TRUE(read_back);
  EXPECT_EQ(read_back->location, dav);
  // The final newline survives: a WebDAV login is not trimmed at its end as an S3 secret is.
  EXPECT_EQ(read_back->login.view(), "p\"w\n");
}

TEST_F(SetupCodeTest, ContentsAreCheckedAsTheDialogsCheckThem) {
  using sync::SyncErrorCase;
  // An empty error means the code must read. Unknown extra fields are ignored, and an array of
  // exactly location and login works like the object. A second login or location is refused, yet a
  // repeated username inside the location is not. A kind that is an unknown string, even WebDAV in
  // other letter case, reads as too new, while a missing or null kind, or a folder, is a bad code.
  const struct {
    std::string json;
    std::optional<SyncErrorCase> error;
  } cases[] = {
      {R"({"location":{"kind":"folder","path":"/x"},"login":"pw"})", SyncErrorCase::bad_setup_code},
      {R"({"location":{"kind":"WebDAV","url":"https://d","username":"u"},"login":"pw"})",
       SyncErrorCase::setup_code_too_new},
      {R"({"location":{"kind":null},"login":"pw"})", SyncErrorCase::bad_setup_code},
      {R"({"location":{"url":"https://d","username":"u"},"login":"pw"})", SyncErrorCase::bad_setup_code},
      {R"({"location":{"kind":"webdav","url":"https://d","username":"u","extra":1},"login":"pw","more":[]})", {}},
      {R"({"location":{"kind":"webdav","url":"https://d","username":"u"},"login":"a","login":"b"})",
       SyncErrorCase::bad_setup_code},
      {R"({"location":{"kind":"webdav","url":"https://d","username":"x","username":"u"},"login":"pw"})", {}},
      {R"({"location":{"kind":"webdav","url":"https://d","username":"u"},"login":""})", SyncErrorCase::bad_setup_code},
      {R"({"location":{"kind":"s3","endpoint":"https://s3","region":"","bucket":"b c","prefix":"","path_style":false,"access_key":"k"},"login":"s"})",
       SyncErrorCase::bad_setup_code},
      {R"({"location":{"kind":"s3","endpoint":"https://s3","region":"","bucket":"b","prefix":"","path_style":false,"access_key":"k"},"login":"   "})",
       SyncErrorCase::bad_setup_code},
      {R"({"location":{"kind":"webdav","url":"https://d","username":"u"},"login":"pw"} x)",
       SyncErrorCase::bad_setup_code},
      {R"([{"kind":"webdav","url":"https://d","username":"u"},"pw"])", {}},
      {R"([{"kind":"webdav","url":"https://d","username":"u"},"pw","more"])", SyncErrorCase::bad_setup_code},
      {R"([{"kind":"webdav","url":"https://d","username":"u"}])", SyncErrorCase::bad_setup_code},
      {R"({"location":{"kind":"webdav","url":"https://d","username":"u"},"login":7})", SyncErrorCase::bad_setup_code},
      {R"({"location":{"kind":"webdav","url":"https://d","username":"u"},"login":"\ud800"})",
       SyncErrorCase::bad_setup_code},
      {R"({"location":{"kind":"webdav","url":"https://d","username":"u"},"login":"a\qb"})",
       SyncErrorCase::bad_setup_code},
      {R"({"location":{"kind":"webdav","url":"https://d","username":"u"},"location":{},"login":"pw"})",
       SyncErrorCase::bad_setup_code},
      {R"({"login":"pw"})", SyncErrorCase::bad_setup_code},
  };
  for (const auto& c : cases) {
    const auto result = read(c.json);
    if (c.error) {
      // Asking a successful result for its error is undefined, so this check has to stop the test
      // first.
      ASSERT_FALSE(result) << c.json;
      EXPECT_EQ(std::get<error::Sync>(result.error()).failure.code, *c.error) << c.json;
    } else {
      EXPECT_TRUE(result) << c.json;
    }
  }
}

// The login is read by its own path into wiped memory: short and long ones, escapes and
// characters beyond ASCII all come back as they were written.
TEST_F(SetupCodeTest, LoginsOfAnyLengthAndEscapeReadBack) {
  std::string long_login;
  // Gives 230 characters: ten pieces of 5 for 0 to 9 and thirty of 6 for 10 to 39.
  for (int i = 0; i < 40; ++i) long_login += "key" + std::to_string(i) + "/";
  // The raw strings keep their backslashes, so the reader has to decode them. The pair d83d and
  // de00 joins into one character: 0x10000 + 0x3d * 0x400 + 0x200 is 0x1F600. The last row has its
  // characters as plain UTF-8 with no escapes.
  const struct {
    std::string written;  // the login as the JSON text has it
    std::string login;
  } cases[] = {
      {R"("p")", "p"},
      {R"("short pw")", "short pw"},
      {"\"" + long_login + "\"", long_login},
      {R"("caf\u00e9")", "caf\u00e9"},
      {R"("caf\u00E9 \u65e5\u672c")", "caf\u00e9 \u65e5\u672c"},
      {R"("a\"b\\c\/d\te")", "a\"b\\c/d\te"},
      {R"("\ud83d\ude00 smile")", "\U0001F600 smile"},
      {"\"" + long_login + R"(\u00e9\"")", long_login + "\u00e9\""},
      {"\"\u65e5\u672c\u8a9e\u306e\u30d1\u30b9\"", "\u65e5\u672c\u8a9e\u306e\u30d1\u30b9"},
  };
  const sync::SyncLocation dav = sync::location::WebDav{"https://dav.example/x", "alice"};
  for (const auto& c : cases) {
    // The written form brings its own quotes and is spliced in as it stands, so the exact escapes
    // of the row reach the reader.
    auto read_back = read(R"({"location":{"kind":"webdav","url":"https://dav.example/x","username":"alice"},"login":)" +
                          c.written + "}");
    ASSERT_TRUE(read_back) << c.written;
    EXPECT_EQ(read_back->location, dav);
    EXPECT_EQ(read_back->login.view(), c.login) << c.written;
    // The writer's form of the same login reads back too.
    auto again = read(code_in_json(dav, c.login).view());
    ASSERT_TRUE(again) << c.written;
    EXPECT_EQ(again->login.view(), c.login) << c.written;
    // And an S3 secret, as the array form holds it.
    auto s3 = read(R"([{"kind":"s3","endpoint":"https://s3","region":"","bucket":"b","prefix":"",)"
                   R"("path_style":false,"access_key":"k"},)" +
                   c.written + "]");
    ASSERT_TRUE(s3) << c.written;
    // S3 secrets are trimmed, but no row begins or ends with a space, so the same expected login
    // holds here.
    EXPECT_EQ(s3->login.view(), c.login) << c.written;
  }
}

TEST_F(SetupCodeTest, AnS3LocationComesBackTrimmed) {
  auto read_back = read(
      R"({"location":{"kind":"s3","endpoint":" https://s3.example ","region":"","bucket":"b","prefix":"//a/b//","path_style":true,"access_key":" k "},"login":" secret "})");
  ASSERT_TRUE(read_back);
  // The prefix loses its outer slashes and keeps the inner one: //a/b// becomes a/b. The extra
  // parentheses keep the macro from splitting the braces at their commas.
  EXPECT_EQ(read_back->location,
            (sync::SyncLocation{sync::location::S3{"https://s3.example", "", "b", "a/b", true, "k"}}));
  EXPECT_EQ(read_back->login.view(), "secret");
  // The contents are bad as well, with an empty location and login, yet the answer is the wrong
  // password: that is settled before the contents are judged.
  EXPECT_EQ(
      std::get<error::Sync>(read_setup_code(code_of(R"({"location":{},"login":""})"), "not pw").error()).failure.code,
      sync::SyncErrorCase::setup_code_wrong_password);
}

}  // namespace
}  // namespace korvane::hosts::sync_worker
