// The start page's notices on a real workspace: the feed named in the settings is fetched
// from a loopback https server when the start page comes into view, and its links are
// drawn in the interface language.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QImage>
#include <QUrl>
#include <QTest>
#include <algorithm>

#include "i18n/i18n.h"
#include "https/testing/https_test_server.h"
#include "promotion/promotions.h"
#include "promotion/testing/default_feed_fetcher.h"
#include "shared/button.h"
#include "testsupport/temp_dir.h"
#include "shared/qt_theme.h"
#include "shared/theme_kit.h"
#include "ui/element_id.h"
#include "workspace/chrome/promotion_link.h"
#include "workspace/chrome/dock_skin.h"
#include "promotion/testing/promotions_watch.h"
#include "workspace/chrome/testing/promotion_link_watch.h"
#include "workspace/chrome/testing/window_chrome_watch.h"

namespace korvane::workspace {
namespace {

TEST(StartPageFeed, TheSettingsFeedIsFetchedAndDrawnInTheInterfaceLanguage) {
  i18n::set_locale("ja");
  testsupport::TempDir certs("korvane-start-feed");
  // The certificate names the loopback address the server is reached at, and the ca.pem in the
  // same directory is what the fetcher below verifies it with.
  https::testing::make_certificates(certs.path(), "loopback", "IP:127.0.0.1");
  https::testing::HttpsServer server(certs.path(), "loopback");
  QImage banner(480, 90, QImage::Format_RGB32);
  banner.fill(QColor(0x2f, 0x6f, 0xeb));
  ASSERT_TRUE(banner.save(QString::fromStdString((certs.path() / "banner.png").string()), "PNG"));
  // The feed and the banner lie in the certificates' directory, which the server offers under
  // /files/. The second link has neither Japanese nor English text, so it must not be drawn.
  std::ofstream(certs.path() / "feed.json") << R"({"schema": 1,
    "banners": [{"image": "/files/banner.png", "alt": {"en": "New", "ja": "新着"}, "url": "/new"}],
    "links": [
      {"text": {"en": "Docs", "ja": "資料"}, "url": "/docs", "icon": "star"},
      {"text": {"zh-CN": "只有中文"}, "url": "/zh"}]})";
  // The default fetcher is shared by the whole process: it is replaced before the workspace is
  // built, so that the first fetch already accepts the test's certificate, and put back at the
  // end.
  const auto previous = promotion::default_feed_fetcher();
  promotion::testing::set_default_feed_fetcher(
      std::make_shared<promotion::HttpFeedFetcher>(promotion::HttpFetchOptions{.ca_file = certs.path() / "ca.pem"}));

  testsupport::TempDir data("korvane-start-data");
  auto built = build_test_workspace(
      data.path(), R"({"language": "ja", "local_terminal": {"shell": "/bin/sh"}, "update": {"notices_feed": ")" +
                       server.url("/files/feed.json") + R"("}})");
  Workspace* w = built->workspace;
  ASSERT_TRUE(w->chrome().dock_skin()->start_page_visible());
  QAbstractButton* link = nullptr;
  // The button is assigned inside the condition, so finding it ends the wait. The limit is long
  // because the workspace has to fetch the feed over https first.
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
  // The start page was in view before, so the tab just opened is the one to close, and the centre
  // is empty again.
  w->close_local_terminal(w->terminals().local_keys().front());
  EXPECT_TRUE(w->chrome().dock_skin()->start_page_visible());
  EXPECT_FALSE(promotion::testing::fetching(*testing::promotions(w->chrome())));
  // The workspace goes before the fetcher and the locale are put back, so it does not see either
  // change.
  built.reset();
  promotion::testing::set_default_feed_fetcher(previous);
  i18n::set_locale("en");
}

// Stands in for the browser. QDesktopServices calls the handler by its method name through the
// meta-object, hence Q_OBJECT, Q_INVOKABLE and the moc include at the end. Repeats are kept in
// order, so a click that opened twice would show.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  std::vector<std::string> opened;
  Q_INVOKABLE void open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};

// The kit is static, so it outlives the call and each switch acts on the same one.
void apply_theme(bool dark) {
  static shared::ThemeKit kit;
  kit.switch_mode(dark);
  shared::apply_kit_to_qt(kit);
}

// Looked up anew at each use: a change of language or theme deletes the notices and makes new
// ones, so a pointer held across it would dangle. Null means that no such notice is shown.
PromotionLink* promotion(QWidget* w, const std::string& id) {
  return ui::find_element<PromotionLink>(w, id);
}

TEST(StartPageFeed, NoticesOpenOncePerClickAndFollowTheLanguageAndTheTheme) {
  // Locale and theme are shared by the process, so the test sets both rather than rely on what ran
  // before.
  i18n::set_locale("en");
  apply_theme(false);
  testsupport::TempDir certs("korvane-start-notices");
  https::testing::make_certificates(certs.path(), "loopback", "IP:127.0.0.1");
  https::testing::HttpsServer server(certs.path(), "loopback");
  QImage banner(600, 100, QImage::Format_RGB32);
  banner.fill(QColor(0x2f, 0x6f, 0xeb));
  ASSERT_TRUE(banner.save(QString::fromStdString((certs.path() / "banner.png").string()), "PNG"));
  // A plain string serves in all languages, a map only in those it can supply. Ids count the links
  // shown, so the Japanese-only link comes last: its coming and going does not renumber the other
  // two.
  std::ofstream(certs.path() / "feed.json") << R"({"schema": 1,
    "banners": [{"image": "/files/banner.png", "alt": "One", "url": "https://one.example/"},
                {"image": "/files/banner.png", "alt": "Two", "url": "https://two.example/"}],
    "links": [
      {"text": {"en": "Guide", "ja": "ガイド", "zh-CN": "指南"}, "url": "https://guide.example/", "icon": "star",
       "color": "#112233", "color_dark": "#ddeeff"},
      {"text": "Everywhere", "url": "https://all.example/", "icon": "nope"},
      {"text": {"ja": "日本だけ"}, "url": "https://ja.example/"}]})";
  const auto previous = promotion::default_feed_fetcher();
  promotion::testing::set_default_feed_fetcher(
      std::make_shared<promotion::HttpFeedFetcher>(promotion::HttpFetchOptions{.ca_file = certs.path() / "ca.pem"}));
  // The browser: the offscreen platform opens nothing, so the platform's URL opener is
  // handed a recorder for the https scheme.
  UrlRecorder recorder;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
  auto opened_lines = [&] { return recorder.opened; };

  testsupport::TempDir data("korvane-start-data");
  auto built = build_test_workspace(data.path(),
                                    R"({"local_terminal": {"shell": "/bin/sh"}, "update": {"notices_feed": ")" +
                                        server.url("/files/feed.json") + R"("}})",
                                    false, {1200, 800});
  Workspace* w = built->workspace;
  // All notices are made in one pass, banners first, so once the second banner is found the links
  // are there as well.
  ASSERT_TRUE(QTest::qWaitFor([&] { return promotion(w, "promotion-banner-1") != nullptr; }, 20000));
  // Lets the layout place the new widgets before their positions and sizes are compared.
  QApplication::processEvents();
  // Held only for the checks of size and place, before the language changes replace the banners.
  auto* one = promotion(w, "promotion-banner-0");
  auto* two = promotion(w, "promotion-banner-1");
  EXPECT_EQ(one->y(), two->y()) << "two banners side by side";
  // The picture is 600 by 100, six to one, so a ratio of three can only come from the widget. One
  // pixel is left for rounding.
  EXPECT_NEAR(one->height(), one->width() / 3, 1) << "three times as wide as high";
  EXPECT_EQ(promotion(w, "promotion-link-0")->text(), QStringLiteral("Guide"));
  EXPECT_EQ(promotion(w, "promotion-link-1")->text(), QStringLiteral("Everywhere"));
  EXPECT_EQ(promotion(w, "promotion-link-2"), nullptr) << "no English text";
  EXPECT_EQ(testing::color(*promotion(w, "promotion-link-0")), QColor(0x11, 0x22, 0x33));
  if (const char* dir = std::getenv("KORVANE_BINARY_DIR"))
    w->grab().save(QString::fromLocal8Bit(dir) + "/start_page_notices.png");

  // Another language or theme shows at the next paint, with no new feed.
  const struct {
    const char* locale;
    const char* guide;
    bool japanese_only;
  } languages[] = {{"ja", "ガイド", true}, {"zh-CN", "指南", false}, {"en", "Guide", false}};
  for (const auto& l : languages) {
    i18n::set_locale(l.locale);
    // Setting the locale sends the widgets no event; the page notices it when it is painted, so a
    // paint is asked for.
    w->window()->update();
    // The old notices are deleted and the new ones made within one timer call, so the lookup does
    // not fall between the two.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return promotion(w, "promotion-link-0")->text() == QString::fromUtf8(l.guide); }, 2000))
        << l.locale;
    EXPECT_EQ(promotion(w, "promotion-link-2") != nullptr, l.japanese_only) << l.locale;
  }
  // The first link has a colour for each theme, #112233 and #ddeeff, so its colour tells which
  // theme the notices were last built for.
  apply_theme(true);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return testing::color(*promotion(w, "promotion-link-0")) == QColor(0xdd, 0xee, 0xff); }, 2000));
  EXPECT_FALSE(testing::color(*promotion(w, "promotion-link-1")).isValid()) << "the theme's own colour";
  // Going back shows that the light colour was not lost, and leaves the light theme for the tests
  // that follow.
  apply_theme(false);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return testing::color(*promotion(w, "promotion-link-0")) == QColor(0x11, 0x22, 0x33); }, 2000));

  // A click opens once, twice opens twice; Enter on a focused banner opens it too.
  QTest::mouseClick(promotion(w, "promotion-link-0"), Qt::LeftButton);
  QTest::mouseClick(promotion(w, "promotion-banner-1"), Qt::LeftButton);
  QTest::mouseClick(promotion(w, "promotion-banner-1"), Qt::LeftButton);
  promotion(w, "promotion-banner-0")->setFocus();
  QTest::keyClick(promotion(w, "promotion-banner-0"), Qt::Key_Return);
  // One click, two clicks and one key press make four entries, in that order; a press that opened
  // twice would add a fifth.
  const std::vector<std::string> expected = {"https://guide.example/", "https://two.example/", "https://two.example/",
                                             "https://one.example/"};
  EXPECT_EQ(opened_lines(), expected);
  // The recorder is a local of this test, so the handler is taken off before it goes out of scope.
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  built.reset();
  promotion::testing::set_default_feed_fetcher(previous);
}

}  // namespace
}  // namespace korvane::workspace

#include "start_page_feed_test.moc"
