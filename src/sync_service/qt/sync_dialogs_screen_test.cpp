// The sync dialogs on the screens users have: CTest runs these tests on a short screen and on a
// tall one (the SCREEN of their entries), over a window as large as the screen and a real
// service whose worker the test answers. A dialog that grew leaves room below it for the notice
// its button raises, so that the button stays under the pointer; a location's form scrolls
// rather than squeezing its fields at a large interface font.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host_store/store.h"
#include "hosts/data/host_data.h"
#include "i18n/i18n.h"
#include "keychain/credential_store.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/notifications.h"
#include "shared/testing/kit_theme.h"
#include "shared/testing/notices.h"
#include "shared/testing/widget_testing.h"
#include "sync_service/device_info.h"
#include "sync_service/qt/code_dialogs.h"
#include "sync_service/qt/remote_dialog.h"
#include "sync_service/runtime.h"
#include "sync_service/testing/fake_worker.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"

namespace korvane::sync_service {
namespace {

namespace loc = sync::location;
using testing::FakeWorker;

void settle() {
  for (int i = 0; i < 8; ++i) {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }
}

struct SyncDialogsOnTheScreen : ::testing::Test {
  SyncThreads threads;  // stopped last, on the test's thread
  testsupport::TempDir dir{"korvane-sync-screen"};
  QWidget window;
  std::shared_ptr<FakeWorker> worker = std::make_shared<FakeWorker>();
  std::shared_ptr<SyncService> service;
  shared::testing::ThemeForATest theme;

  void SetUp() override {
    i18n::set_locale("en");
    auto data = hosts::empty_hosts_data();
    data.secrets = std::make_shared<keychain::MemoryCredentialStore>();
    auto hosts = std::make_shared<host::HostStore>(std::move(data));
    worker->remote_root = dir.path().string();
    service = SyncService::create(hosts, worker->sync_worker(), threads.ui_runtime());
    service->set_sync_context(new_sync_context("Korvane/test", {"box", "linux", "1.0"}));
    window.setGeometry(QApplication::primaryScreen()->availableGeometry());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void TearDown() override {
    i18n::set_locale("en");
    worker->release();
    // The jobs still running answer a service that is gone.
    QTest::qWait(50);
  }
};

// Where the control is drawn on the screen, clipped by what holds it; empty when it is not.
QRect drawn_at(QWidget* dialog, std::string_view id) {
  const QWidget* w = ui::find_element(dialog, id);
  for (const auto& c : shared::testing::drawn_controls(dialog))
    if (c.widget == w) return c.at;
  return {};
}

// The setup code fills in after the view opened, and the view grows to show it; then Copy setup
// code, at each interface font: the notice hangs below the footer on the screen and Copy stays
// drawn where the pointer pressed it, twice over.
TEST_F(SyncDialogsOnTheScreen, CopyingTheSetupCodeMovesNothingFromUnderThePointer) {
  std::string code = "korvane-sync:";
  for (int i = 0; code.size() < 300; ++i) code += "abcdefghijklmnopqrstuvwxyz0123456789-_"[i * 7 % 38];
  {
    std::lock_guard lock(worker->mutex_);
    worker->setup_code = code;
  }
  service->update_sync_location(loc::WebDav{"https://dav.example.com/k", "me"});
  for (const float font : {14.0f, 18.0f}) {
    SCOPED_TRACE("font " + std::to_string(static_cast<int>(font)));
    theme.use(false, font);
    shared::testing::dismiss_all_notifications(&window);
    settle();
    QPointer<SetupCodeDialog> dialog = open_setup_code_dialog(service, &window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui::find_element(dialog, "sync-setup-qr") != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    settle();
    for (int press = 1; press <= 2; ++press) {
      SCOPED_TRACE("press " + std::to_string(press));
      const QRect copy = drawn_at(dialog, "sync-copy-code");
      ASSERT_FALSE(copy.isEmpty());
      QTest::mouseClick(ui::find_element<QAbstractButton>(dialog, "sync-copy-code"), Qt::LeftButton);
      settle();
      const auto raised = shared::notification_area(&window)->toasts();
      ASSERT_FALSE(raised.empty());
      EXPECT_TRUE(shared::testing::readable(raised.back()) && !shared::testing::below_screen(raised.back()))
          << "the notice at " << shared::testing::on_screen(raised.back()).y();
      EXPECT_EQ(drawn_at(dialog, "sync-copy-code"), copy)
          << "Copy moved from under the pointer, the dialog " << dialog->own_height() << " px high at " << dialog->y();
    }
    delete dialog.data();
  }
}

// Each location's dialog at the large interface font, in English and Japanese, then Next on a
// form the check refuses: no input is pressed below the height it wants nor cut off at its
// right end, the footer is on the screen, and the notice hangs below it on the screen too.
TEST_F(SyncDialogsOnTheScreen, ALocationsFormScrollsRatherThanSqueezingItsFields) {
  const struct {
    const char* name;
    std::function<shared::Dialog*()> open;
  } cases[] = {
      {"connect WebDAV", [&] { return open_remote_dialog(service, remote_mode::SetUp{false}, &window); }},
      {"connect S3", [&] { return open_remote_dialog(service, remote_mode::SetUp{true}, &window); }},
      {"sign in to WebDAV",
       [&] {
         return open_remote_dialog(service, remote_mode::Login{loc::WebDav{"https://dav.example.com/k", "me"}},
                                   &window);
       }},
      {"change the S3 access key",
       [&] {
         return open_remote_dialog(
             service, remote_mode::Login{loc::S3{"https://s3.example.com", "", "bucket", "Korvane", false, "AKID"}},
             &window);
       }},
  };
  theme.use(false, 18.0f);
  for (const char* locale : {"en", "ja"}) {
    i18n::set_locale(locale);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + locale);
      shared::testing::dismiss_all_notifications(&window);
      settle();
      QPointer<shared::Dialog> dialog = c.open();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
      settle();
      for (auto* input : dialog->findChildren<QLineEdit*>()) {
        if (!input->isVisibleTo(dialog)) continue;
        EXPECT_GE(input->height(), input->sizeHint().height()) << input->objectName().toStdString();
      }
      // The form scrolls only up and down: nothing of it is cut off at its right end.
      for (const auto& drawn : shared::testing::drawn_controls(dialog))
        EXPECT_EQ(drawn.at.width(), drawn.widget->width()) << shared::testing::control_name(drawn.widget) << " cut off";
      EXPECT_TRUE(shared::testing::on_the_screen(dialog->footer()))
          << "a dialog of " << dialog->height() << " px at " << dialog->y();
      QTest::mouseClick(ui::find_element<QAbstractButton>(dialog, "remote-commit"), Qt::LeftButton);
      settle();
      const auto raised = shared::notification_area(&window)->toasts();
      ASSERT_FALSE(raised.empty());
      EXPECT_TRUE(shared::testing::readable(raised.back()) && !shared::testing::below_screen(raised.back()))
          << "the notice at " << shared::testing::on_screen(raised.back()).y();
      EXPECT_TRUE(shared::testing::on_the_screen(dialog->footer()));
      delete dialog.data();
    }
  }
}

}  // namespace
}  // namespace korvane::sync_service
