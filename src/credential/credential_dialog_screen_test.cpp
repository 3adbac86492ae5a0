// The credential dialog on the screens users have: CTest runs these tests on a short screen and
// on a tall one (the SCREEN of their entries), at the large interface font, over a window as
// large as the screen. Its form scrolls as a whole rather than pressing its fields together,
// and a refused save's notice hangs below it where it can be read.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QString>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "credential/credential_dialog.h"
#include "hosts/data/host_data.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "keychain/credential_store.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/testing/kit_theme.h"
#include "shared/testing/notices.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"

namespace korvane::credential {
namespace {

using hosts::CredentialKind;

void settle() {
  for (int i = 0; i < 8; ++i) {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }
}

QRect drawn_at(const QWidget* w) {
  return {w->mapToGlobal(QPoint(0, 0)), w->size()};
}

struct CredentialDialogOnTheScreen : ::testing::Test {
  testsupport::TempDir dir{"korvane-credential-screen"};
  std::shared_ptr<host::HostStore> store;
  QWidget window;
  shared::testing::ThemeForATest theme;
  hosts::Id key_credential = 0;

  void SetUp() override {
    i18n::set_locale("en");
    auto data = hosts::empty_hosts_data();
    data.secrets = std::make_shared<keychain::MemoryCredentialStore>();
    data.keys_folder = dir.path() / "keys";
    store = std::make_shared<host::HostStore>(std::move(data));
    key_credential = store->update([](hosts::HostData& d) {
      return hosts::add_credential(d, {"deploy", "root", "/nowhere/id_ed25519", CredentialKind::Key});
    });
    window.setGeometry(QApplication::primaryScreen()->availableGeometry());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    theme.use(false, 18.0f);
  }
  void TearDown() override { i18n::set_locale("en"); }
};

// Each control of the form pressed below its own height, or cut off by the form's own boxes:
// a box pressed below what it holds cuts off their bottoms.
std::vector<std::string> squeezed_controls(QWidget* dialog) {
  std::vector<std::string> out;
  const QWidget* form = ui::find_element(dialog, "credential-form");
  if (!form) return {"no form"};
  for (QWidget* w : form->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(dialog)) continue;
    const bool control = qobject_cast<QLineEdit*>(w) || qobject_cast<QPushButton*>(w) ||
                         (qobject_cast<QAbstractScrollArea*>(w) && !w->objectName().isEmpty());
    if (!control) continue;
    const std::string name = shared::testing::control_name(w);
    if (w->height() < w->minimumSizeHint().height())
      out.push_back(name + " is " + std::to_string(w->height()) + " px, below its least " +
                    std::to_string(w->minimumSizeHint().height()));
    if (qobject_cast<QLineEdit*>(w) && w->height() < w->sizeHint().height())
      out.push_back(name + " is " + std::to_string(w->height()) + " px, below its " +
                    std::to_string(w->sizeHint().height()));
    QRect at = drawn_at(w);
    for (const QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget()) at &= drawn_at(p);
    if (at != drawn_at(w)) out.push_back(name + " is cut off by what holds it");
  }
  return out;
}

struct Opening {
  const char* name;
  CredentialDialogMode mode;
  bool edit;
  int kind;    // the kind picked after opening; -1 keeps the one it opened at
  int source;  // the key source picked then; -1 keeps the one it opened at
};

// New credential of each kind, a key at each of its sources, and Edit credential, in English
// and Japanese: every input and control keeps its own height, drawn whole inside the form, the
// form scrolls only once the dialog is as tall as it may be, and the footer is on the screen.
TEST_F(CredentialDialogOnTheScreen, TheFormScrollsRatherThanSqueezingItsFields) {
  const Opening openings[] = {
      {"new password", CredentialDialogMode::New, false, -1, -1},
      {"new agent", CredentialDialogMode::New, false, 2, -1},
      {"new key, local file", CredentialDialogMode::New, false, 1, 0},
      {"new key, paste", CredentialDialogMode::New, false, 1, 1},
      {"generate", CredentialDialogMode::Generate, false, -1, -1},
      {"edit key", CredentialDialogMode::Edit, true, -1, -1},
  };
  for (const char* locale : {"en", "ja"}) {
    i18n::set_locale(locale);
    for (const Opening& o : openings) {
      SCOPED_TRACE(std::string(o.name) + ", " + locale);
      QPointer<shared::Dialog> dialog =
          open_credential_dialog(o.mode, o.edit ? std::optional(key_credential) : std::nullopt, store, &window);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
      settle();
      if (o.kind >= 0) {
        auto* kind = ui::find_element<QAbstractButton>(dialog, "credential-kind-" + std::to_string(o.kind));
        ASSERT_TRUE(kind);
        QTest::mouseClick(kind, Qt::LeftButton);
        settle();
      }
      if (o.source >= 0) {
        auto* source = ui::find_element<QAbstractButton>(dialog, "credential-key-source-" + std::to_string(o.source));
        ASSERT_TRUE(source);
        QTest::mouseClick(source, Qt::LeftButton);
        settle();
      }
      EXPECT_EQ(squeezed_controls(dialog), std::vector<std::string>{});
      // Whole on a tall screen, or it scrolls as tall as it may be: short of the screen's room
      // for two notices, or down to the screen's bottom less the room of the notice to come.
      if (const auto* area = ui::find_element<QScrollArea>(dialog, "credential-form-scroll")) {
        const bool whole =
            drawn_at(area->viewport()).contains(drawn_at(area->widget())) && !area->verticalScrollBar()->isVisible();
        const QRect screen = QApplication::primaryScreen()->availableGeometry();
        const int room_left = screen.bottom() - dialog->geometry().bottom();
        const bool tallest = screen.height() - dialog->height() <= shared::kit_style().px(13);
        EXPECT_TRUE(whole || room_left == shared::kit_style().px(6.5) || tallest)
            << "its form scrolls with " << room_left << " px left below a dialog of " << dialog->height();
      } else {
        ADD_FAILURE() << "its form does not scroll";
      }
      // It scrolls only up and down: nothing of it is cut off at its right end.
      for (const auto& drawn : shared::testing::drawn_controls(dialog))
        EXPECT_EQ(drawn.at.width(), drawn.widget->width()) << shared::testing::control_name(drawn.widget) << " cut off";
      EXPECT_TRUE(shared::testing::on_the_screen(dialog->footer()))
          << "a dialog of " << dialog->height() << " px at " << dialog->y();
      delete dialog.data();
    }
  }
}

// A key file that cannot be read, in New credential and Edit credential, in English and
// Japanese, over a window as large as the screen and over a short one at its bottom edge: the
// refusal's notice hangs below the footer, whole on the screen, and nothing of the form is
// pressed together to make room for it.
TEST_F(CredentialDialogOnTheScreen, ARefusedKeyFilesNoticeIsReadableOnTheScreen) {
  for (const char* locale : {"en", "ja"}) {
    i18n::set_locale(locale);
    for (const bool edit : {false, true}) {
      for (const bool short_window : {false, true}) {
        SCOPED_TRACE(std::string(locale) + (edit ? ", edit key" : ", new key") +
                     (short_window ? ", short window" : ""));
        window.setGeometry(QApplication::primaryScreen()->availableGeometry());
        settle();
        if (short_window) shared::testing::make_short(&window);
        shared::testing::dismiss_all_notifications(&window);
        settle();
        QPointer<shared::Dialog> dialog =
            open_credential_dialog(edit ? CredentialDialogMode::Edit : CredentialDialogMode::New,
                                   edit ? std::optional(key_credential) : std::nullopt, store, &window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        settle();
        if (!edit) {
          QTest::keyClicks(ui::find_element(dialog, "credential-name"), "deploy");
          QTest::mouseClick(ui::find_element<QAbstractButton>(dialog, "credential-kind-1"), Qt::LeftButton);
          settle();
          auto* path = ui::find_element<QLineEdit>(dialog, "credential-key-path");
          ASSERT_TRUE(path);
          path->setFocus();
          QTest::keyClicks(path, "/nowhere/id_ed25519");
          settle();
        }
        const auto before = shared::testing::drawn_controls(dialog);
        const QPoint was_at = dialog->mapToGlobal(QPoint(0, 0));
        QTest::mouseClick(ui::find_element<QAbstractButton>(dialog, "commit"), Qt::LeftButton);
        settle();
        ASSERT_TRUE(dialog) << "the unreadable key was saved";
        auto raised = shared::notification_area(dialog)->toasts();
        if (raised.empty()) raised = shared::notification_area(&window)->toasts();
        ASSERT_FALSE(raised.empty());
        EXPECT_TRUE(shared::testing::readable(raised.back()) && !shared::testing::below_screen(raised.back()))
            << "the notice at " << shared::testing::on_screen(raised.back()).y() << " to "
            << shared::testing::on_screen(raised.back()).bottom() << ", dialog " << dialog->y() << " + "
            << dialog->height();
        EXPECT_EQ(shared::testing::cut_notice_texts(&window), std::vector<std::string>{});
        EXPECT_TRUE(shared::testing::on_the_screen(dialog->footer()));
        // The key path takes the keys, and a form that scrolls may scroll to it; the rest stays put.
        const auto* area = ui::find_element<QScrollArea>(dialog, "credential-form-scroll");
        const auto* path = ui::find_element<QLineEdit>(dialog, "credential-key-path");
        ASSERT_TRUE(area && path);
        EXPECT_TRUE(path->hasFocus());
        EXPECT_TRUE(drawn_at(area->viewport()).contains(drawn_at(path)))
            << "the refused key path is drawn from " << drawn_at(path).top() << " to " << drawn_at(path).bottom()
            << " in a form seen from " << drawn_at(area->viewport()).top() << " to "
            << drawn_at(area->viewport()).bottom();
        std::vector<shared::testing::DrawnControl> kept;
        for (const auto& c : before)
          if (!area || !area->verticalScrollBar()->isVisible() || !area->isAncestorOf(c.widget)) kept.push_back(c);
        EXPECT_EQ(shared::testing::squeezed(dialog, kept, was_at), std::vector<std::string>{});
        EXPECT_EQ(squeezed_controls(dialog), std::vector<std::string>{});
        delete dialog.data();
      }
    }
  }
}

}  // namespace
}  // namespace korvane::credential
