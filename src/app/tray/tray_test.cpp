#include "app/tray/tray.h"

#include <gtest/gtest.h>

#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>
#include <vector>

#include "app/actions/close_guard.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "app/actions/testing/quit_routine.h"
#include "app/tray/testing/tray_status.h"
#include "shared/testing/notices.h"

namespace korvane::app::tray {
namespace {

QString failed_text(const char* error) {
  return i18n::localize("app.tray.failed", {{"error", error}});
}

// The tray record lives as long as the application, so these run in order on one window.
class TrayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { window = new QWidget(); }
  static void TearDownTestSuite() {
    delete window;
    window = nullptr;
  }
  void SetUp() override { shared::testing::dismiss_all_notifications(window); }
  // The error toasts the tray pushed into the window, oldest first.
  static std::vector<QString> notices() {
    std::vector<QString> texts;
    for (const auto* toast : shared::testing::toasts(shared::notification_area(window))) {
      EXPECT_EQ(toast->notification().kind, shared::NotificationKind::Error);
      texts.push_back(toast->notification().message);
    }
    return texts;
  }
  // The one toast shown, once it is another than `before`: each failure tells again, in the
  // place of the last telling.
  static const shared::Toast* told_again(const shared::Toast* before) {
    const shared::Toast* now = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const auto shown = shared::testing::toasts(shared::notification_area(window));
          now = shown.size() == 1 ? shown.front() : nullptr;
          return now && now != before;
        },
        5000));
    EXPECT_EQ(notices().size(), 1u) << "no copies stacked";
    return now;
  }
  static QWidget* window;
};
QWidget* TrayTest::window = nullptr;

TEST_F(TrayTest, UpdateBeforeInstallDoesNothing) {
  update_tray(true, "en");
  // A while in which a notice, had one been posted, would come.
  QTest::qWait(10);
  EXPECT_FALSE(testing::tray_status().installed);
  EXPECT_TRUE(notices().empty());
}

TEST_F(TrayTest, WithoutASystemTrayTheWindowStaysAndSaysWhy) {
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());  // the offscreen platform has none
  int saves = 0;
  install_tray(window);
  install_main_window_close_handler(window, [&](QWidget* w) {
    EXPECT_EQ(w, window);
    ++saves;
  });
  EXPECT_FALSE(testing::tray_status().applied_close_to_tray.has_value());

  window->hide();
  update_tray(true, "en");
  EXPECT_TRUE(window->isVisible());  // a hidden window comes back when the tray fails
  EXPECT_TRUE(notices().empty());    // pushed after the current update
  const shared::Toast* first = told_again(nullptr);
  EXPECT_EQ(notices(), (std::vector<QString>{failed_text(kNoSystemTray)}));
  const auto status = testing::tray_status();
  EXPECT_EQ(status.applied_close_to_tray, true);
  EXPECT_EQ(status.applied_locale, "en");
  EXPECT_EQ(status.last_error, QString(kNoSystemTray));
  EXPECT_FALSE(status.icon);

  update_tray(true, "en");  // unchanged: no new attempt
  QTest::qWait(10);         // a while in which a notice, had one been posted, would come
  ASSERT_EQ(notices().size(), 1u);
  EXPECT_EQ(shared::testing::toasts(shared::notification_area(window)).front(), first) << "not told again";

  // Closing with the setting on cannot hide into a tray: the window stays, and says why.
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(saves, 1);
  const shared::Toast* second = told_again(first);
  EXPECT_EQ(notices().back(), failed_text(kNoSystemTray));

  update_tray(true, "ja");  // another language: another attempt
  told_again(second);
  EXPECT_EQ(testing::tray_status().applied_locale, "ja");
  // The handler outlives this test; the next tests' closes must not reach `saves`.
  install_main_window_close_handler(window, [](QWidget*) {});
}

TEST_F(TrayTest, WithTheSettingOffClosingAsksTheWorkspace) {
  update_tray(false, "ja");
  EXPECT_FALSE(testing::tray_status().last_error.has_value());
  std::vector<QWidget*> asked;
  bool take_over = true;
  set_close_guard([&](QWidget* w) {
    asked.push_back(w);
    return take_over;
  });
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  take_over = false;
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(asked, (std::vector<QWidget*>{window, window}));
  clear_close_guard();
  window->show();
  EXPECT_TRUE(window->close());
  // A while in which a notice, had one been posted, would come.
  QTest::qWait(10);
  EXPECT_TRUE(notices().empty());
}

TEST_F(TrayTest, OnTheWayOutTheWindowCloses) {
  update_tray(true, "en");
  window->show();
  EXPECT_FALSE(window->close());
  int quits = 0;
  set_quit_routine([&] { ++quits; });
  quit_application();
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(window->close());
  set_quit_routine([] { QCoreApplication::quit(); });
}

}  // namespace
}  // namespace korvane::app::tray
