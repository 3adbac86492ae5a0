// The notices feed: reading the document (what is kept, what is skipped, what spoils it)
// and the `Promotions` object fetching it from a loopback https server with its pictures,
// at the times it is due.
#include "promotion/promotions.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QTest>
#include <fstream>
#include <future>
#include <memory>

#include "https/testing/https_test_server.h"
#include "testsupport/temp_dir.h"
#include "testsupport/thread_state.h"
#include "testsupport/wait.h"
#include "promotion/testing/promotions_watch.h"

namespace korvane::promotion {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Relative addresses in the feed bodies resolve against this one: "/b" goes to the host's root,
// while "news" goes beside the document, under /api/v1/.
const QUrl kFeed("https://feed.example/api/v1/promotions.json");

std::string only(const std::optional<LocalizedText>& text) {
  if (!text) return "<none>";
  if (const auto* one = std::get_if<std::string>(&*text)) return *one;
  const auto& per = std::get<PerLanguageText>(*text);
  return "zh:" + per.zh_cn.value_or("-") + " en:" + per.en.value_or("-") + " ja:" + per.ja.value_or("-");
}

TEST(NoticesFeed, WhatSpoilsTheDocument) {
  // The schema must be the integer 1: 1.0, "1" and a missing value are refused alike.
  const std::pair<const char*, const char*> cases[] = {
      {"{", "not JSON"},
      {"[1]", "not an object"},
      {R"({"schema": 1.0})", "not schema 1"},
      {R"({"schema": -1})", "not schema 1"},
      {R"({"schema": "1"})", "not schema 1"},
      {R"({})", "not schema 1"},
      {R"({"schema": 1, "banners": {}})", "not an array"},
      {R"({"schema": 1, "links": 3})", "not an array"},
  };
  for (const auto& [body, error] : cases) {
    auto parsed = parse_promotions_feed(body, kFeed);
    // An assertion that stops the test, since error() may not be read from a result that holds a
    // value.
    ASSERT_FALSE(parsed.has_value()) << body;
    EXPECT_EQ(parsed.error(), error) << body;
  }
  // The brackets balance, so this is well-formed JSON and its depth, 130 arrays inside the object,
  // is what gets it refused.
  std::string deep = R"({"schema": 1, "x": )" + std::string(130, '[') + std::string(130, ']') + "}";
  EXPECT_FALSE(parse_promotions_feed(deep, kFeed).has_value());
  // Switched off: empty, whatever the lists hold.
  auto off = parse_promotions_feed(R"({"schema": 1, "enabled": false, "links": 3})", kFeed);
  // The same "links": 3 is "not an array" in the table above, so the switch has to be looked at
  // before the lists are.
  ASSERT_TRUE(off.has_value());
  EXPECT_TRUE(off->links.empty());
}

TEST(NoticesFeed, EntriesAndTheirAddresses) {
  // In a raw string the \n and \t reach the parser as JSON escapes, not as line breaks in the
  // document.
  const char* body = R"({"schema": 1,
    "banners": [
      {"image": "/img/a.png", "alt": "A", "url": "https://elsewhere.example/a"},
      {"image": "https://elsewhere.example/b.png", "alt": "B", "url": "/b"},
      {"image": {"en": "/img/c-en.png", "ja": "https://elsewhere.example/c.png"}, "alt": "C", "url": "/c"},
      {"image": "/img/d.png", "alt": "D", "url": "/d"}
    ],
    "links": [
      {"text": "  Two \n\t words  ", "url": {"en": "https://x.example/", "ja": 7}, "icon": "star", "color": "#1a2B3c"},
      {"text": "Mail", "url": "mailto:someone@example.com"},
      {"text": "Plain", "url": "http://elsewhere.example/"},
      {"text": "Own host", "url": "//feed.example/x", "icon": "Star", "color": "#12345"},
      {"text": "Own host, plain", "url": "http://feed.example:443/x"},
      {"text": "Creds", "url": "https://user:pw@x.example/"},
      {"text": "Relative", "url": "news"},
      {"text": "Fifth", "url": "/fifth"}
    ]})";
  auto parsed = parse_promotions_feed(body, kFeed);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  // B is dropped without using up a place: A and C fill the two, and D, though valid, comes too
  // late.
  ASSERT_EQ(parsed->banners.size(), 2u) << "a picture from another host skips its banner; two at most";
  EXPECT_EQ(only(parsed->banners[0].image), "https://feed.example/img/a.png");
  // A foreign picture in one language costs that language alone; the banner stays for the others.
  EXPECT_EQ(only(parsed->banners[1].image), "zh:- en:https://feed.example/img/c-en.png ja:-");
  EXPECT_EQ(only(parsed->banners[1].url), "https://feed.example/c");
  // Kept are "Two words", "Own host", "Relative" and "Fifth"; the checks below rely on that order.
  ASSERT_EQ(parsed->links.size(), 4u);
  EXPECT_EQ(only(parsed->links[0].text), "Two words");
  // The Japanese address is the number 7, not a text, so that language is left out and the link
  // stays.
  EXPECT_EQ(only(parsed->links[0].url), "zh:- en:https://x.example/ ja:-");
  EXPECT_EQ(parsed->links[0].icon, "icons/star.svg");
  EXPECT_EQ(parsed->links[0].color, QColor(0x1a, 0x2b, 0x3c));
  EXPECT_EQ(only(parsed->links[1].text), "Own host") << "mailto, plain http elsewhere: skipped";
  // An address starting with "//" takes its scheme from the feed, here https.
  EXPECT_EQ(only(parsed->links[1].url), "https://feed.example/x");
  EXPECT_EQ(parsed->links[1].icon, "") << "names are exact";
  // A bad icon or colour costs the link just that detail: "#12345" has five digits and yields no
  // colour.
  EXPECT_FALSE(parsed->links[1].color.isValid());
  // Third place also shows that http on the feed's own host and port 443 was skipped: the scheme
  // is part of the origin.
  EXPECT_EQ(only(parsed->links[2].url), "https://feed.example/api/v1/news") << "user names are refused";
  EXPECT_EQ(only(parsed->links[3].text), "Fifth");

  // With its slash this text has 2049 characters and is refused; the next has 2048 and passes,
  // although its resolved address is 20 longer. The limit therefore counts the text as written.
  EXPECT_FALSE(resolve_promotion_link(kFeed, "/" + std::string(2048, 'a')));
  EXPECT_TRUE(resolve_promotion_link(kFeed, "/" + std::string(2047, 'a')));
  EXPECT_EQ(parse_hex_color("#ffFF00"), 0xFFFF00u);
  for (const char* bad : {"#fff", "ffffff", "#fffffff", " #ffffff", "red"}) EXPECT_FALSE(parse_hex_color(bad)) << bad;

  // p.png occurs twice, once as a banner's single address and once as one language of the next
  // banner.
  std::vector<FeedBanner> twice{{std::string("https://feed.example/p.png"), {}, {}},
                                {PerLanguageText{std::string("https://feed.example/p.png"),
                                                 std::string("https://feed.example/q.png"), std::nullopt},
                                 {},
                                 {}}};
  EXPECT_EQ(collect_banner_images(twice),
            (std::vector<std::string>{"https://feed.example/p.png", "https://feed.example/q.png"}));
}

std::string png_bytes() {
  QImage image(8, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  // Copies by length, so the zero bytes inside a PNG survive.
  return bytes.toStdString();
}

// Runs the real fetcher against a loopback https server that serves the files of dir_ under
// /files/. Time stands still unless a test moves now_, so hours pass without waiting.
class NoticesFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The certificates come first: the server starts from the same folder and name, and the
    // fetcher is pointed at the ca.pem there. The address is named in them because the tests
    // connect to 127.0.0.1.
    https::testing::make_certificates(dir_.path(), "loopback", "IP:127.0.0.1");
    server_ = std::make_unique<https::testing::HttpsServer>(dir_.path(), "loopback");
    fetcher_ = std::make_shared<HttpFeedFetcher>(HttpFetchOptions{.ca_file = dir_.path() / "ca.pem"});
    promotions_.now = [this] { return now_; };
    promotions_.on_changed = [this] { ++changes_; };
  }
  void write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // fetch can ask for it. An earlier file of that name is replaced.
    std::ofstream(dir_.path() / name, std::ios::binary) << bytes;
  }
  void feed(const std::string& body) { write("feed.json", body); }
  // Starts a fetch and waits for its end; false when none started.
  bool fetch() {
    promotions_.start();
    if (!testing::fetching(promotions_)) return false;
    // Waiting this way keeps the event loop running, which a plain sleep would not.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !testing::fetching(promotions_); }, 20000));
    return true;
  }
  int requests(const std::string& name) {
    std::ifstream log(dir_.path() / "requests.log");
    int n = 0;
    // Adds one for each log line that equals the name exactly; a log that does not exist counts as
    // 0.
    for (std::string line; std::getline(log, line);) n += line == name;
    return n;
  }

  // Declared first and so destroyed last, after the server and the promotions that use its files.
  testsupport::TempDir dir_{"korvane-notices"};
  std::unique_ptr<https::testing::HttpsServer> server_;
  std::shared_ptr<HttpFeedFetcher> fetcher_;
  Promotions promotions_;
  Promotions::Clock::time_point now_{};
  int changes_ = 0;
};

TEST_F(NoticesFetch, PicturesTheTimesAndWhatFailuresKeep) {
  write("a.png", png_bytes());
  write("b.png", "GIF89a" + std::string(40, '\0'));  // a GIF under a PNG name
  feed(R"({"schema": 1, "banners": [
      {"image": "/files/a.png", "alt": "A", "url": "/a"},
      {"image": "/files/b.png", "alt": "B", "url": "/b"}],
    "links": [{"text": "Docs", "url": "/docs"}]})");
  promotions_.set_source(server_->url("/files/feed.json"), fetcher_);
  // Setting the source may itself report a change, so the count starts from here.
  const int after_source = changes_;
  ASSERT_TRUE(fetch());
  EXPECT_FALSE(fetch()) << "not again within three hours";
  const auto& content = promotions_.content();
  // Both banners stay, even the one whose picture could not be used.
  ASSERT_EQ(content.banners.size(), 2u);
  ASSERT_EQ(content.links.size(), 1u);
  EXPECT_EQ(content.images.size(), 1u) << "the GIF is skipped";
  // The key is the full resolved address, not the "/files/a.png" written in the feed.
  EXPECT_EQ(content.images.count(server_->url("/files/a.png")), 1u);
  // One report for the whole fetch, not one for each picture.
  EXPECT_EQ(changes_, after_source + 1);

  // At 2 h 59 min nothing is due; the minute added next makes exactly three hours, which is
  // enough.
  now_ += 3h - 1min;
  EXPECT_FALSE(fetch());
  // A failure keeps what is shown and is tried again after half an hour.
  now_ += 1min;
  feed("not json");
  ASSERT_TRUE(fetch());
  EXPECT_EQ(promotions_.content().links.size(), 1u);
  // No report either, as the content was not replaced.
  EXPECT_EQ(changes_, after_source + 1);
  // The half hour counts from the failed fetch: 29 minutes are too few, 30 are enough.
  now_ += 29min;
  EXPECT_FALSE(fetch());
  now_ += 1min;
  // Withdrawn (404): the content goes.
  std::filesystem::remove(dir_.path() / "feed.json");
  ASSERT_TRUE(fetch());
  EXPECT_TRUE(promotions_.content().links.empty());
  // Just the first fetch asked for the picture; the later two had no readable feed to take
  // addresses from.
  EXPECT_EQ(requests("a.png"), 1);
}

TEST_F(NoticesFetch, LimitsAndSources) {
  // A body of exactly the limit is read; one byte more fails.
  std::string exact = R"({"schema": 1, "links": [{"text": "Docs", "url": "/docs"}], "pad": ")";
  // The 2 leaves room for the closing quote and brace, which brings the body to 65536 bytes.
  exact += std::string(kFeedLimit - exact.size() - 2, 'p') + "\"}";
  ASSERT_EQ(exact.size(), kFeedLimit);
  feed(exact);
  promotions_.set_source(server_->url("/files/feed.json"), fetcher_);
  ASSERT_TRUE(fetch());
  EXPECT_EQ(promotions_.content().links.size(), 1u);
  // A new source empties the content at once and is due at once.
  promotions_.set_source(server_->url("/files/feed.json"), fetcher_);
  EXPECT_TRUE(promotions_.content().links.empty());
  // Cuts off the closing quote and brace, adds one more "p" and closes again: 65537 bytes, still
  // valid JSON, so size is the one thing wrong with it.
  feed(exact.substr(0, exact.size() - 2) + "p\"}");
  ASSERT_TRUE(fetch());
  EXPECT_TRUE(promotions_.content().links.empty()) << "over the limit: failed, nothing shown";
  // Plain http, or an address that does not parse, is no source: nothing is fetched.
  for (const char* bad : {"http://127.0.0.1:9/feed.json", "", "not a url"}) {
    promotions_.set_source(bad, fetcher_);
    EXPECT_FALSE(testing::has_source(promotions_)) << bad;
    EXPECT_FALSE(fetch()) << bad;
  }
}

// A feed that answers only when the test lets it, so that its fetch still waits when the
// feed's owner goes.
struct HeldFeed final : FeedFetcher {
  // Fulfilled once the worker is inside fetch(). A promise can be set a single time, so one
  // HeldFeed serves one fetch.
  std::promise<void> entered;
  std::shared_future<void> go;
  FeedResult fetch(std::string_view, std::size_t) override {
    entered.set_value();
    go.wait();
    return NoFeed{};
  }
};

TEST(NoticesFeedOwner, GoesWhileItsFetchWaitsAndTheFetchEndsOnItsOwn) {
  std::promise<void> release;
  auto feed = std::make_shared<HeldFeed>();
  feed->go = release.get_future().share();
  // Taken before start(), while no worker is using the promise yet.
  auto entered = feed->entered.get_future();
  auto promotions = std::make_unique<Promotions>();
  promotions->set_source("https://127.0.0.1:9/feed.json", feed);
  promotions->start();
  // Without this wait the owner could go before its fetch had begun, and the test would not cover
  // a fetch in progress.
  ASSERT_EQ(entered.wait_for(20s), std::future_status::ready);
  promotions.reset();  // never returns if the owner waits for its fetch
  // Comes after the reset on purpose: the destructor has to return while the fetch is still
  // blocked.
  release.set_value();
  // The fetch lets the feed go; its word to the owner that went is dropped, and no worker
  // is left behind.
  ASSERT_TRUE(testsupport::wait_until([&] { return feed.use_count() == 1; }));
  // Gives anything still queued for the departed owner its chance to run, and to crash if it
  // touched it.
  QCoreApplication::processEvents();
  EXPECT_TRUE(testsupport::wait_until([] { return testsupport::thread_named("korvane-promotions") == 0; }));
}

}  // namespace
}  // namespace korvane::promotion
