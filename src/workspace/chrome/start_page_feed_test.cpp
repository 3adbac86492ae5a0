// The start page's notices on a real workspace: the feed named in the settings is fetched
// from a loopback https server when the start page comes into view, and its links are
// drawn in the interface language.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "workspace/shell/test_workspace.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "i18n/i18n.h"
#include "promotion/https_test_server.h"
#include "promotion/promotions.h"
#include "shared/button.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "workspace/chrome/dock_skin.h"

namespace korvane::workspace {
namespace {

TEST(StartPageFeed, TheSettingsFeedIsFetchedAndDrawnInTheInterfaceLanguage) {
  i18n::set_locale("ja");
  testsupport::TempDir certs("korvane-start-feed");
  promotion::testing::make_certificates(certs.path(), "loopback", "IP:127.0.0.1");
  promotion::testing::HttpsServer server(certs.path(), "loopback");
  QImage banner(480, 90, QImage::Format_RGB32);
  banner.fill(QColor(0x2f, 0x6f, 0xeb));
  ASSERT_TRUE(banner.save(QString::fromStdString((certs.path() / "banner.png").string()), "PNG"));
  std::ofstream(certs.path() / "feed.json") << R"({"schema": 1,
    "banners": [{"image": "/files/banner.png", "alt": {"en": "New", "ja": "新着"}, "url": "/new"}],
    "links": [
      {"text": {"en": "Docs", "ja": "資料"}, "url": "/docs", "icon": "star"},
      {"text": {"zh-CN": "只有中文"}, "url": "/zh"}]})";
  const auto previous = promotion::default_feed_fetcher();
  promotion::set_default_feed_fetcher(
      std::make_shared<promotion::HttpFeedFetcher>(promotion::HttpFetchOptions{.ca_file = certs.path() / "ca.pem"}));

  testsupport::TempDir data("korvane-start-data");
  auto built = build_test_workspace(
      data.path(), R"({"language": "ja", "local_terminal": {"shell": "/bin/sh"}, "update": {"notices_feed": ")" +
                       server.url("/files/feed.json") + R"("}})");
  Workspace* w = built->workspace;
  ASSERT_TRUE(w->chrome().dock_skin()->start_page_visible());
  QAbstractButton* link = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (link = ui::find_element<QAbstractButton>(w, "promotion-link-0")); }, 20000));
  EXPECT_EQ(link->text().trimmed(), QString::fromUtf8("資料"));
  EXPECT_EQ(ui::find_element<QAbstractButton>(w, "promotion-link-1"), nullptr) << "no Japanese or English text";
  EXPECT_NE(ui::find_element<QWidget>(w, "promotion-banner-0"), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return link->isVisible(); }, 2000)) << "drawn on the start page";
  if (const char* dir = std::getenv("KORVANE_BINARY_DIR"))
    w->grab().save(QString::fromLocal8Bit(dir) + "/start_page_feed.png");

  // Coming back into view asks again, which fetches nothing before it is due.
  w->open_local_terminal_tab(w->start_local_shell());
  EXPECT_FALSE(w->chrome().dock_skin()->start_page_visible());
  w->close_local_terminal(w->terminals().local_keys().front());
  EXPECT_TRUE(w->chrome().dock_skin()->start_page_visible());
  EXPECT_FALSE(w->chrome().promotions()->fetching());
  built.reset();
  promotion::set_default_feed_fetcher(previous);
  i18n::set_locale("en");
}

}  // namespace
}  // namespace korvane::workspace
