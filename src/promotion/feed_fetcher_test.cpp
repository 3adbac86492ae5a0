// The feed download against a Python https server on loopback with certificates of a
// test authority: the size cap, 404 as no feed, status errors, and what is refused (an
// unknown authority, a wrong name, plain http, redirects away from https or too many).
#include "promotion/feed_fetcher.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "https/testing/https_test_server.h"
#include "build_info/build_info.h"
#include "testsupport/temp_dir.h"

namespace korvane::promotion {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using https::testing::HttpsServer;
using https::testing::make_certificates;

// The certificates and the server are made once and shared by the tests of this suite, which is
// why they are static pointers and not members set up for each test.
class FeedFetch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir("korvane-feed");
    make_certificates(dir_->path(), "loopback", "IP:127.0.0.1");
    // This certificate names feed.example and not the loopback address, for the wrong-name case in
    // WhatIsRefused.
    make_certificates(dir_->path(), "other-name", "DNS:feed.example");
    good_ = new HttpsServer(dir_->path(), "loopback");
  }
  static void TearDownTestSuite() {
    // The server goes before the directory that it was started from.
    delete good_;
    delete dir_;
  }
  // A fetcher that accepts the test authority through ca_file. A default HttpFeedFetcher relies on
  // the system's certificates instead.
  static HttpFeedFetcher trusting() { return HttpFeedFetcher({.ca_file = dir_->path() / "ca.pem"}); }

  static testsupport::TempDir* dir_;
  static HttpsServer* good_;
};
testsupport::TempDir* FeedFetch::dir_ = nullptr;
HttpsServer* FeedFetch::good_ = nullptr;

TEST_F(FeedFetch, TheBodyUpToTheCapAndTheStatuses) {
  auto fetcher = trusting();
  // A body of exactly the cap passes, since the limit is inclusive.
  auto whole = fetcher.fetch(good_->url("/size/64"), 64);
  ASSERT_TRUE(std::holds_alternative<FeedBody>(whole)) << std::get<FeedError>(whole).text;
  EXPECT_EQ(std::get<FeedBody>(whole).bytes, std::string(64, 'x'));
  // One byte more is refused: collect() keeps up to 65 bytes, sees 65 > 64 and stops the transfer.
  // The outcome must be TooLarge, not the Request error that curl's aborted write would otherwise
  // become.
  auto over = fetcher.fetch(good_->url("/size/65"), 64);
  ASSERT_TRUE(std::holds_alternative<FeedError>(over));
  EXPECT_EQ(std::get<FeedError>(over).kind, FeedError::Kind::TooLarge);
  EXPECT_TRUE(std::holds_alternative<NoFeed>(fetcher.fetch(good_->url("/missing"), 64)));
  for (std::uint16_t status : {500, 503}) {
    auto failed = fetcher.fetch(good_->url("/status/" + std::to_string(status)), 64);
    ASSERT_TRUE(std::holds_alternative<FeedError>(failed)) << status;
    EXPECT_EQ(std::get<FeedError>(failed).kind, FeedError::Kind::Status);
    EXPECT_EQ(std::get<FeedError>(failed).status, status);
  }
  // The body is compared with the agent text, so this checks what the server received and not just
  // what the function returns.
  auto agent = fetcher.fetch(good_->url("/agent"), 200);
  ASSERT_TRUE(std::holds_alternative<FeedBody>(agent));
  EXPECT_EQ(std::get<FeedBody>(agent).bytes, feed_user_agent());
  EXPECT_TRUE(feed_user_agent().starts_with("Korvane/" + std::string(build_info().version) + " (linux; "));
  // Redirects within https are followed, a few of them.
  auto hops = fetcher.fetch(good_->url("/hop/2"), 64);
  // Two hops stay below kMaxFeedRedirects, and the body comes from the end of the chain.
  ASSERT_TRUE(std::holds_alternative<FeedBody>(hops));
  EXPECT_EQ(std::get<FeedBody>(hops).bytes, "xxxxx");
}

TEST_F(FeedFetch, WhatIsRefused) {
  HttpsServer wrong_name(dir_->path(), "other-name");
  struct Case {
    const char* name;
    HttpFeedFetcher fetcher;
    std::string url;
  };
  // The last case asks for one hop more than the constant allows, so it keeps its meaning when the
  // limit changes.
  Case cases[] = {
      {"an authority the system does not know", HttpFeedFetcher(), good_->url("/size/3")},
      {"a certificate for another name", trusting(), wrong_name.url("/size/3")},
      {"plain http", trusting(), "http://127.0.0.1:9/size/3"},
      {"a redirect to http", trusting(), good_->url("/to-http")},
      {"too many redirects", trusting(), good_->url("/hop/" + std::to_string(kMaxFeedRedirects + 1))},
  };
  for (auto& c : cases) {
    auto result = c.fetcher.fetch(c.url, 64);
    ASSERT_TRUE(std::holds_alternative<FeedError>(result)) << c.name;
    // A refused redirect has already received a status, yet it must come back as Request and not
    // as Status.
    EXPECT_EQ(std::get<FeedError>(result).kind, FeedError::Kind::Request) << c.name;
    // The text comes from curl's error buffer, or from curl_easy_strerror when the buffer is
    // empty.
    EXPECT_FALSE(std::get<FeedError>(result).text.empty()) << c.name;
  }
}

}  // namespace
}  // namespace korvane::promotion
