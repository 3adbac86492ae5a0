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
#include <QLineEdit>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <map>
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
#include "shared/testing/kit_theme.h"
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

// A new model service's dialog against a scripted model service on loopback that lists twelve
// models.
class ProviderDialogOnTheScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    hosts::HostData data = hosts::empty_hosts_data();
    data.secrets = std::make_shared<keychain::MemoryCredentialStore>();
    store = std::make_shared<host::HostStore>(std::move(data));
    auto conversations = ConversationStore::open(dir.path() / "assistant.db");
    ASSERT_TRUE(conversations);
    start_assistant_service(*service, open_assistant_context(service->runtime(), *conversations, {}));
    ASSERT_TRUE(service->running());
    for (int i = 1; i <= 12; ++i) ids += std::string(i > 1 ? "," : "") + R"({"id":"model-)" + std::to_string(i) + "\"}";
  }
  void TearDown() override {
    i18n::set_locale("en");
    if (store) host::testing::wait_for_jobs(*store);
    service->quit();
  }
  FakeReply twelve_models() const {
    return FakeReply::body(200, "application/json", R"({"object":"list","data":[)" + ids + "]}");
  }

  testsupport::TempDir dir{"korvane-provider-screen"};
  std::shared_ptr<host::HostStore> store;
  // Before the service: its client's kept connections close first, so the fake stops at once.
  testsupport::FakeProvider fake;
  std::shared_ptr<AssistantService> service = std::make_shared<AssistantService>();
  std::string ids;
};

// New model service over a window as large as the screen and over a short one at its bottom
// edge, in each language: Advanced opened, twelve models fetched with Refresh models, then the
// name cleared and Enter. Refresh stays under the pointer, the dialog neither narrows nor
// leaves the screen, and the notice hangs below a footer on the screen with nothing of the
// form pressed together and the dialog where it stood.
TEST_F(ProviderDialogOnTheScreen, FetchedModelsScrollWhereTheScreenEndsAndTheNoticeStaysOnIt) {
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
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
      fake.push(twelve_models());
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
      const QRect save = drawn_at(dialog, "commit");
      QTest::keyClick(name, Qt::Key_Return);
      settle();
      EXPECT_EQ(drawn_at(dialog, "commit"), save) << "Create moved, the dialog at " << dialog->y();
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
}

// How many lines of text the label draws.
int drawn_lines(const QLabel* label) {
  return label && label->isVisible() ? label->height() / label->fontMetrics().lineSpacing() : 0;
}

// Where each input of the dialog is drawn on the screen.
std::map<const QWidget*, QRect> inputs_at(QWidget* dialog) {
  std::map<const QWidget*, QRect> out;
  for (const auto& c : shared::testing::drawn_controls(dialog))
    if (qobject_cast<const QLineEdit*>(c.widget)) out[c.widget] = c.at;
  return out;
}

// Enter in the input, which the form refuses: the newest notice is on the screen, and every
// input is drawn where it was.
const shared::Toast* refuse(QWidget* window, shared::Dialog* dialog, QWidget* input) {
  const auto before = inputs_at(dialog);
  QTest::keyClick(input, Qt::Key_Return);
  settle();
  auto raised = shared::notification_area(dialog)->toasts();
  if (raised.empty()) raised = shared::notification_area(window)->toasts();
  EXPECT_FALSE(raised.empty());
  if (raised.empty()) return nullptr;
  const shared::Toast* newest = raised.back();
  EXPECT_TRUE(shared::testing::readable(newest) && !shared::testing::below_screen(newest))
      << "the notice at " << shared::testing::on_screen(newest).y() << ", " << newest->height() << " px high";
  const auto now = inputs_at(dialog);
  for (const auto& [w, at] : before) {
    const auto it = now.find(w);
    EXPECT_TRUE(it != now.end() && it->second == at)
        << w->objectName().toStdString() << " moved from y " << at.y() << " to "
        << (it != now.end() ? it->second.y() : -1) << ", the dialog " << dialog->own_height() << " px high";
  }
  return newest;
}

// The whole form at the 14 px interface font: Advanced open, twelve models fetched, then a
// refused save and a second one of two lines about the address being typed, whose hint below
// it takes two lines too. On the 1280x720 screen the form is taller than the screen leaves the
// dialog: the dialog stops short of the screen's edge with its footer and the newest notice on
// it, no input is pressed below its least height, and no refusal moves an input.
TEST_F(ProviderDialogOnTheScreen, AFormTallerThanTheScreenScrollsAndARefusalMovesNoInput) {
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  if (screen.height() > 720) GTEST_SKIP() << "the form fits on a taller screen";
  shared::testing::ThemeForATest theme;
  theme.use(false, 14.0f);
  for (const char* locale : {"en", "ja"}) {
    SCOPED_TRACE(locale);
    i18n::set_locale(locale);
    QWidget window;
    window.setGeometry(screen);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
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
    fake.push(twelve_models());
    QTest::mouseClick(ui::find_element<QAbstractButton>(dialog, "provider-fetch-models"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return line(dialog, "provider-fetch-result").contains("12"); }, 20000))
        << line(dialog, "provider-fetch-result").toStdString();
    settle();

    auto* name = ui::find_element<shared::TextInput>(dialog, "provider-name");
    name->setFocus();
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    settle();
    refuse(&window, dialog, name);
    QTest::keyClicks(name, QStringLiteral("Gateway"));
    // Without its scheme the address's hint tells in words where requests would go.
    url->setFocus();
    url->selectAll();
    QTest::keyClick(url, Qt::Key_Backspace);
    QTest::keyClicks(url, QStringLiteral("gateway.example/v1"));
    settle();
    EXPECT_EQ(drawn_lines(ui::find_element<QLabel>(dialog, "provider-endpoint")), 2);
    const shared::Toast* newest = refuse(&window, dialog, url);
    ASSERT_TRUE(newest);
    const auto texts = newest->findChildren<QLabel*>();
    EXPECT_TRUE(std::ranges::any_of(texts, [](const QLabel* l) { return drawn_lines(l) == 2; }))
        << "a refusal of two lines";

    EXPECT_TRUE(screen.contains(QRect(dialog->mapToGlobal(QPoint(0, 0)), QSize(dialog->width(), dialog->own_height()))))
        << "a dialog of " << dialog->own_height() << " px at " << dialog->y();
    for (std::string_view button : {"provider-check", "close", "commit"}) {
      const QRect at = drawn_at(dialog, button);
      EXPECT_TRUE(!at.isEmpty() && screen.contains(at)) << button << " at " << at.y();
    }
    for (auto* input : dialog->findChildren<QLineEdit*>()) {
      if (!input->isVisibleTo(dialog)) continue;
      EXPECT_GE(input->height(), input->minimumSizeHint().height()) << input->objectName().toStdString();
    }
    delete dialog.data();
  }
}

}  // namespace
}  // namespace korvane::assistant
