// The model-service dialog on the screens users have: CTest runs these tests on a short screen
// and on a tall one (the SCREEN of their entries), against a scripted model service on
// loopback that lists many models. What the user opens and fetches grows the dialog downwards
// from where it stands; past the screen its model list scrolls, and a refused save's notice
// below the footer stays on the screen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/qt/provider_dialog.h"
#include "assistant/service.h"
#include "host_store/store.h"
#include "host_store/testing/wait_for_jobs.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "keychain/credential_store.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/notifications.h"
#include "shared/testing/notices.h"
#include "testsupport/fake_provider.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"

namespace korvane::assistant {
namespace {

using testsupport::FakeReply;

void settle() {
  for (int i = 0; i < 8; ++i) {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }
}

QString line(QWidget* dialog, std::string_view id) {
  auto* row = ui::find_element(dialog, id);
  if (!row || !row->isVisibleTo(dialog)) return {};
  auto* text = row->findChild<QLabel*>();
  return text ? text->text() : QString();
}

// Where the control is drawn on the screen, as drawn_controls sees it; empty when it is not.
QRect drawn_at(QWidget* dialog, std::string_view id) {
  const QWidget* w = ui::find_element(dialog, id);
  for (const auto& c : shared::testing::drawn_controls(dialog))
    if (c.widget == w) return c.at;
  return {};
}

// New model service over a window as large as the screen and over a short one at its bottom
// edge, in each language: Advanced opened, twelve models fetched with Refresh models, then the
// name cleared and Enter. Refresh stays under the pointer, the dialog neither narrows nor
// leaves the screen, and the notice hangs below a footer on the screen with nothing of the
// form pressed together.
TEST(ProviderDialogOnTheScreen, FetchedModelsScrollWhereTheScreenEndsAndTheNoticeStaysOnIt) {
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  testsupport::TempDir dir{"korvane-provider-screen"};
  hosts::HostData data = hosts::empty_hosts_data();
  data.secrets = std::make_shared<keychain::MemoryCredentialStore>();
  auto store = std::make_shared<host::HostStore>(std::move(data));
  testsupport::FakeProvider fake;
  auto service = std::make_shared<AssistantService>();
  auto conversations = ConversationStore::open(dir.path() / "assistant.db");
  ASSERT_TRUE(conversations);
  start_assistant_service(*service, open_assistant_context(service->runtime(), *conversations, {}));
  ASSERT_TRUE(service->running());
  std::string ids;
  for (int i = 1; i <= 12; ++i) ids += std::string(i > 1 ? "," : "") + R"({"id":"model-)" + std::to_string(i) + "\"}";
  for (const char* locale : {"en", "ja"}) {
    i18n::set_locale(locale);
    for (const bool short_window : {false, true}) {
      SCOPED_TRACE(std::string(locale) + (short_window ? ", short window" : ", window as large as the screen"));
      QWidget window;
      window.setGeometry(screen);
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      if (short_window) shared::testing::make_short(&window);
      QPointer<shared::Dialog> dialog = open_provider_dialog(std::nullopt, store, service, &window);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
      settle();
      QTest::mouseClick(ui::find_element<QAbstractButton>(dialog, "provider-advanced"), Qt::LeftButton);
      settle();
      auto* url = ui::find_element<shared::TextInput>(dialog, "provider-base-url");
      url->setFocus();
      url->selectAll();
      QTest::keyClick(url, Qt::Key_Backspace);
      QTest::keyClicks(url, QString::fromStdString(fake.url("/v1")));
      settle();
      const QRect refresh = drawn_at(dialog, "provider-fetch-models");
      ASSERT_FALSE(refresh.isEmpty());
      const int width = dialog->width();
      fake.push(FakeReply::body(200, "application/json", R"({"object":"list","data":[)" + ids + "]}"));
      QTest::mouseClick(ui::find_element<QAbstractButton>(dialog, "provider-fetch-models"), Qt::LeftButton);
      ASSERT_TRUE(QTest::qWaitFor([&] { return line(dialog, "provider-fetch-result").contains("12"); }, 20000))
          << line(dialog, "provider-fetch-result").toStdString();
      settle();
      EXPECT_EQ(drawn_at(dialog, "provider-fetch-models"), refresh) << "Refresh moved from under the pointer";
      EXPECT_GE(dialog->width(), width);
      EXPECT_TRUE(shared::testing::on_the_screen(dialog->footer()))
          << "a dialog of " << dialog->height() << " px at " << dialog->y();

      auto* name = ui::find_element<shared::TextInput>(dialog, "provider-name");
      name->setFocus();
      name->selectAll();
      QTest::keyClick(name, Qt::Key_Backspace);
      settle();
      const auto before = shared::testing::drawn_controls(dialog);
      const QPoint was_at = dialog->mapToGlobal(QPoint(0, 0));
      QTest::keyClick(name, Qt::Key_Return);
      settle();
      // Raised for the dialog or for its window, it is drawn in the dialog.
      auto raised = shared::notification_area(dialog)->toasts();
      if (raised.empty()) raised = shared::notification_area(&window)->toasts();
      ASSERT_FALSE(raised.empty());
      EXPECT_TRUE(shared::testing::readable(raised.back()) && !shared::testing::below_screen(raised.back()))
          << "the notice at " << shared::testing::on_screen(raised.back()).y();
      EXPECT_TRUE(shared::testing::on_the_screen(dialog->footer()));
      EXPECT_EQ(shared::testing::squeezed(dialog, before, was_at), std::vector<std::string>{});
      delete dialog.data();
    }
  }
  i18n::set_locale("en");
  host::testing::wait_for_jobs(*store);
  service->quit();
}

}  // namespace
}  // namespace korvane::assistant
