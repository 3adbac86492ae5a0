// The rules behind broadcast, notices and connection questions, without widgets.
#include <gtest/gtest.h>

#include <fstream>

#include "i18n/i18n.h"
#include "ssh_terminal/questions.h"
#include "testsupport/temp_dir.h"
#include "workspace/services/connection_questions.h"
#include "workspace/chrome/promotion_items.h"
#include "workspace/services/desktop_notifications.h"
#include "workspace/tabs/open_terminals.h"
#include "workspace/tabs/broadcast_rules.h"
#include "workspace/services/terminal_notices.h"

namespace korvane::workspace {
namespace {
using namespace std::chrono_literals;

TEST(OpenTerminalsFile, KeepsTheHostsInOrderAndReadsNothingFromAFileNotItsOwn) {
  testsupport::TempDir dir("korvane-open-terminals");
  // The test does not make "sub" itself, so the first write has to succeed although its parent
  // folder is missing.
  const auto path = dir.path() / "sub" / kOpenTerminalsFile;
  EXPECT_EQ(load_open_terminals(path), OpenTerminals{}) << "no file: a first start";
  ASSERT_TRUE(write_open_terminals(path, {{7, 3, 7}, 1}));
  EXPECT_EQ(load_open_terminals(path), (OpenTerminals{{7, 3, 7}, 1})) << "a host open twice opens twice";
  ASSERT_TRUE(write_open_terminals(path, {}));
  // Writing an empty list replaces the earlier hosts, and it reads back the same as having no
  // file.
  EXPECT_EQ(load_open_terminals(path), OpenTerminals{});
  // A file of an earlier version has no front; a front the hosts do not have is dropped.
  const std::pair<const char*, OpenTerminals> fronts[] = {
      {R"({"hosts": [4, 5]})", {{4, 5}, std::nullopt}},
      {R"({"hosts": [4, 5], "front": 0})", {{4, 5}, 0}},
      {R"({"hosts": [4, 5], "front": 2})", {{4, 5}, std::nullopt}},
      {R"({"hosts": [4, 5], "front": -1})", {{4, 5}, std::nullopt}},
      {R"({"hosts": [4, 5], "front": "1"})", {{4, 5}, std::nullopt}},
  };
  // `front` is an index into `hosts`: with two hosts 0 is valid, while 2, -1 and the string "1"
  // are not. A bad front costs only the front; both hosts stay.
  for (const auto& [text, expected] : fronts) {
    std::ofstream(path, std::ios::trunc) << text;
    EXPECT_EQ(load_open_terminals(path), expected) << text;
  }
  // Here the whole file is refused, not just the bad entry: [1, "2"] gives no hosts at all rather
  // than host 1. Ids must be positive whole numbers, and a repeated key or text after the object
  // counts as damage too.
  const char* refused[] = {"",
                           "[1, 2]",
                           R"({"hosts": 3})",
                           R"({"hosts": [1, "2"]})",
                           R"({"hosts": [1, 0]})",
                           R"({"hosts": [1, -4]})",
                           R"({"hosts": [1.5]})",
                           R"({"hosts": [1], "hosts": [2]})",
                           R"({"hosts": [1]} trailing)"};
  for (const char* text : refused) {
    std::ofstream(path, std::ios::trunc) << text;
    EXPECT_EQ(load_open_terminals(path), OpenTerminals{}) << text;
  }
  // The file has to go first, because a directory cannot be created where a regular file stands.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_EQ(load_open_terminals(path), OpenTerminals{}) << "a folder in its place";
}

TEST(BroadcastRules, ColumnsAndStaleTargets) {
  // The expected count is the smallest c with c * c >= n: 4 terminals fit in 2 columns, 5 need 3,
  // 9 still fit in 3 and 10 need 4.
  const std::pair<std::size_t, int> columns[] = {{2, 2}, {3, 2}, {4, 2}, {5, 3}, {9, 3}, {10, 4}};
  for (auto [n, c] : columns) EXPECT_EQ(broadcast_grid_columns(n), c) << n;
  // Five in three columns: 1 and 2 to the right of the one before, 3 below 0, 4 below 1.
  EXPECT_EQ(broadcast_grid_step(2, 3).anchor, 1u);
  EXPECT_TRUE(broadcast_grid_step(2, 3).right);
  // From the second row on, the anchor is the index less the column count: 3 - 3 = 0 here and 4 -
  // 3 = 1 below. Index 2 is still in the first row, so it is anchored to its left neighbour.
  EXPECT_EQ(broadcast_grid_step(3, 3).anchor, 0u);
  EXPECT_FALSE(broadcast_grid_step(3, 3).right);
  EXPECT_EQ(broadcast_grid_step(4, 3).anchor, 1u);

  using K = app::TabKind;
  // An entry is a tab's kind, its id and a stamp. The remote and the local tab share id 1, so
  // matching by id alone would mix them up.
  std::vector<BroadcastEntry> targets{{K::RemoteTerminal, 1, 5}, {K::LocalTerminal, 1, 2}, {K::RemoteTerminal, 2, 1}};
  // Tab 1 restarted (stamp 6), the local tab is as it was, tab 2 closed.
  drop_stale_targets(targets, {{K::RemoteTerminal, 1, 6}, {K::LocalTerminal, 1, 2}});
  EXPECT_EQ(targets, (std::vector<BroadcastEntry>{{K::LocalTerminal, 1, 2}}));
  // Remote tab 1 lost its place among the targets when its stamp changed from 5 to 6. It is open,
  // so it can be chosen again, but it does not come back checked by itself.
  const auto state = broadcast_state_of_tab(targets, {{K::RemoteTerminal, 1, 6}}, K::RemoteTerminal, 1);
  EXPECT_FALSE(state.checked);
  EXPECT_TRUE(state.available);
}

TEST(NoticeRules, DeliveryTable) {
  struct Case {
    NoticeKind kind;
    bool programs, bell, active, in_view;
    NoticeDelivery expected;
  };
  using D = NoticeDelivery;
  // The flags are programs, bell, active and in_view, in that order. In an inactive window
  // `in_view` makes no difference: what is allowed goes to the system. In an active one, a
  // program's notice shows even for the terminal in view, while a bell or keyword there is
  // dropped. Keywords are delivered with both switches off.
  const Case cases[] = {
      {NoticeKind::Program, true, true, true, true, D::InWindow},
      {NoticeKind::Program, true, true, true, false, D::InWindow},
      {NoticeKind::Program, true, true, false, true, D::System},
      {NoticeKind::Program, false, true, false, false, D::Nothing},
      {NoticeKind::Bell, true, true, true, true, D::Nothing},
      {NoticeKind::Bell, true, true, true, false, D::InWindow},
      {NoticeKind::Bell, true, true, false, true, D::System},
      {NoticeKind::Bell, true, false, false, false, D::Nothing},
      {NoticeKind::Keyword, false, false, true, false, D::InWindow},
      {NoticeKind::Keyword, false, false, false, true, D::System},
      {NoticeKind::Keyword, false, false, true, true, D::Nothing},
  };
  // The fields are printed on failure, since the cases share one line and the line number would
  // not tell which row failed.
  for (const auto& c : cases)
    EXPECT_EQ(choose_notice_delivery(c.kind, c.programs, c.bell, c.active, c.in_view), c.expected)
        << int(c.kind) << c.programs << c.bell << c.active << c.in_view;
}

TEST(NoticeRules, ThrottlePerTabAndKind) {
  NoticeThrottle throttle;
  const auto t0 = NoticeThrottle::Clock::now();
  // Both tabs have the number 7, so the kind in the id is what keeps their throttles apart.
  const std::string remote = terminal_notice_id(app::TabKind::RemoteTerminal, 7);
  const std::string local = terminal_notice_id(app::TabKind::LocalTerminal, 7);
  EXPECT_EQ(remote, "terminal:remote:7");
  EXPECT_TRUE(throttle.admit(remote, NoticeKind::Bell, t0));
  // The bell's time still counts from t0. Had this refused one been stored, the next would come
  // only 6 s after it instead of 11 s.
  EXPECT_FALSE(throttle.admit(remote, NoticeKind::Bell, t0 + 5s));
  EXPECT_TRUE(throttle.admit(remote, NoticeKind::Bell, t0 + 11s)) << "the held-back one did not move the time";
  // The bell was last admitted at t0 + 11s, yet a program notice at t0 passes, because each kind
  // keeps its own time for a tab.
  EXPECT_TRUE(throttle.admit(remote, NoticeKind::Program, t0));
  EXPECT_TRUE(throttle.admit(local, NoticeKind::Bell, t0));
  EXPECT_FALSE(throttle.admit(remote, NoticeKind::Program, t0 + 1500ms));
  // Program notices have a shorter gap than bells: 1.5 s after the last admitted one is too soon,
  // and exactly 2 s is enough.
  EXPECT_TRUE(throttle.admit(remote, NoticeKind::Program, t0 + 2s));
  // The stored time is now t0 + 2s, so this one lies 3 s before it and is held back like one that
  // comes too soon.
  EXPECT_FALSE(throttle.admit(remote, NoticeKind::Program, t0 - 1s)) << "a time before the stored one";
}

TEST(NoticeRules, TextsAndRemoteMarkup) {
  // The titles below are compared with English text, so the locale is set first.
  i18n::set_locale("en");
  // A bell's title has a fixed word after the tab's name. A program's own title takes that place
  // when there is one; otherwise the tab's name stands alone, without a colon.
  EXPECT_EQ(terminal_notice_texts({NoticeKind::Bell, std::nullopt, "ding"}, "web").title, "web: Bell");
  EXPECT_EQ(terminal_notice_texts({NoticeKind::Program, "Done", "b"}, "web").title, "web: Done");
  EXPECT_EQ(terminal_notice_texts({NoticeKind::Program, std::nullopt, "b"}, "web").title, "web");
  // What a remote program sends can neither smuggle markup nor control characters.
  EXPECT_EQ(notice_body_markup(QStringLiteral("<a href=\"x\">go</a> & \x1b[31mred\x07\u0085")),
            "&lt;a href=&quot;x&quot;&gt;go&lt;/a&gt; &amp; [31mred");
  // Tab and newline become spaces so that words stay apart, while other control characters vanish.
  // In the markup above, only the escape byte goes and "[31m" stays as plain text.
  EXPECT_EQ(strip_control_characters(QStringLiteral("a\tb\nc\x01")), "a b c");
}

TEST(QuestionTexts, ByKind) {
  i18n::set_locale("en");
  QueuedQuestion changed;
  changed.question = ssh_terminal::connection_question(
      ssh::ChangedHostKey{"db", "ssh-ed25519", {"SHA256:a", "SHA256:b"}, "SHA256:c", std::nullopt, 2222});
  const auto texts = question_texts(changed);
  EXPECT_EQ(texts.title, "Server host key changed");
  // Both saved fingerprints must share one line. Only the start of the message is compared, so
  // what follows them is not fixed here.
  EXPECT_TRUE(
      texts.message.startsWith("Host: db:2222\nAlgorithm: ssh-ed25519\nSaved fingerprint: SHA256:a, SHA256:b\n"))
      << texts.message.toStdString();
  // The origin goes in front of the unchanged message, with a blank line between them.
  changed.origin = QStringLiteral("Port forward “web” is connecting through db.");
  EXPECT_TRUE(question_texts(changed).message.startsWith(*changed.origin + "\n\nHost: db"));
  QueuedQuestion login;
  login.question = ssh_terminal::connection_question(
      ssh::LoginPrompt{std::nullopt, ssh::AuthPrompt{ssh::AuthPrompt::Kind::KeyboardInteractive}});
  // The prompt carries nothing but its kind, and the question must still get a title that is not
  // blank.
  EXPECT_FALSE(question_texts(login).title.trimmed().isEmpty());
}

TEST(StartPagePromotions, ChosenInTheInterfaceLanguage) {
  using promotion::PerLanguageText;
  const std::string en_image = "https://example.invalid/en.png";
  FeedContent feed;
  // English only: shown in Japanese with its English texts.
  feed.banners.push_back({PerLanguageText{std::nullopt, en_image, std::nullopt},
                          PerLanguageText{std::nullopt, "Hello", std::nullopt},
                          std::string("https://example.invalid/")});
  // Its image is not loaded yet: not shown.
  feed.banners.push_back({std::string("https://example.invalid/later.png"), std::string("Later"),
                          std::string("https://example.invalid/later")});
  // Images are looked up by their URL. Only the first banner's is present, which keeps "Later" out
  // until its own is added below.
  feed.images[en_image] = QImage(4, 4, QImage::Format_RGB32);
  feed.links.push_back({PerLanguageText{std::nullopt, std::nullopt, "日本語だけ"},
                        std::string("https://example.invalid/ja"),
                        "",
                        {},
                        {}});
  // The text serves both languages but the address exists in Japanese only, so the link has
  // nowhere to lead in English.
  feed.links.push_back({std::string("Docs"),
                        PerLanguageText{std::nullopt, std::nullopt, "https://example.invalid/ja-docs"},
                        "",
                        {},
                        {}});
  feed.links.push_back({std::string("Blog"), std::string("https://example.invalid/blog"), "icons/rocket.svg", {}, {}});

  const auto ja = start_page_promotions(feed, "ja");
  ASSERT_EQ(ja.banners.size(), 1u);
  EXPECT_EQ(ja.banners[0].alt, "Hello");
  // Japanese falls back to English, which keeps "Blog" and "Docs" beside the Japanese-only link.
  // English does not fall back to Japanese, so just one link is left below.
  ASSERT_EQ(ja.links.size(), 3u);
  EXPECT_EQ(ja.links[0].text, "日本語だけ");
  const auto en = start_page_promotions(feed, "en");
  ASSERT_EQ(en.links.size(), 1u) << "a Japanese-only text, and a URL without an English one, are dropped";
  EXPECT_EQ(en.links[0].text, "Blog");
  feed.images["https://example.invalid/later.png"] = QImage(2, 2, QImage::Format_RGB32);
  EXPECT_EQ(start_page_promotions(feed, "en").banners.size(), 2u) << "shown once its image is loaded";
}

TEST(StartPagePromotions, OnlyWebAddressesOpen) {
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "ssh://host", "https://", "not a url"})
    EXPECT_FALSE(open_promotion_url(QString::fromLatin1(refused))) << refused;
}

}  // namespace
}  // namespace korvane::workspace
