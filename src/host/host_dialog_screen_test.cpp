// The host dialogs on the screens users have: CTest runs these tests on a tall screen, a short
// one and one between (the SCREEN of their entries), where the form is to show whole and where
// it has to scroll, and in each there is to be room below the dialog for two notices.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/host_dialog.h"
#include "host/host_form.h"
#include "host/testing/store_fixture.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "keychain/credential_store.h"
#include "shared/dialog.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/testing/kit_theme.h"
#include "shared/testing/notices.h"
#include "ui/element_id.h"

namespace korvane::host {
namespace {

// On the screen.
QRect drawn_at(const QWidget* w) {
  return {w->mapToGlobal(QPoint(0, 0)), w->size()};
}

// A store with one saved host, "web", to edit.
class HostDialogOnTheScreen : public ::testing::Test {
 protected:
  hosts::Id add_web() {
    hosts::HostInput saved;
    saved.name = "web";
    saved.address = "web.lan";
    return store.edit([&](hosts::HostData& d) { return *hosts::add_host(d, saved); });
  }

  std::shared_ptr<keychain::MemoryCredentialStore> secrets = std::make_shared<keychain::MemoryCredentialStore>();
  testing::StoreFixture store{secrets};
  const hosts::Id web = add_web();
  const HostDialogContext context{store.editor, nullptr, [](hosts::Id) {}};
};

// New host, Edit host and Quick connect open as tall as their form, in each language, over a
// window as large as the screen and over a short one at its bottom edge: on a tall screen the
// form shows whole, with no scroll bar; where the screen is too short the dialog uses its
// whole height above the room for notices before its form scrolls. Two notices below it can
// be read whole either way, and nothing of the dialog moves as they come and go.
TEST_F(HostDialogOnTheScreen, ShowsTheWholeFormWhereTheScreenHasRoomWithTwoNoticesBelow) {
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  const bool tall = screen.height() >= 1000;
  enum class Kind { New, Edit, Quick };
  for (const char* locale : {"en", "ja", "zh-CN"}) {
    i18n::set_locale(locale);
    for (const Kind kind : {Kind::New, Kind::Edit, Kind::Quick}) {
      for (const bool short_window : {false, true}) {
        SCOPED_TRACE(std::string(locale) +
                     (kind == Kind::New    ? ", new host"
                      : kind == Kind::Edit ? ", edit host"
                                           : ", quick connect") +
                     (short_window ? ", short window" : ""));
        QWidget window;
        window.setGeometry(screen);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        if (short_window) shared::testing::make_short(&window);
        QPointer<shared::Dialog> dialog = kind == Kind::Quick  ? open_temporary_connection_dialog(context, {}, &window)
                                          : kind == Kind::Edit ? open_host_dialog(context, {.host = web}, &window)
                                                               : open_host_dialog(context, {}, &window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QApplication::processEvents();
        auto* area = ui::find_element<QScrollArea>(dialog, "host-form-scroll");
        auto* form = ui::find_element<HostForm>(dialog, "host-form");
        ASSERT_TRUE(area && form);
        const bool whole =
            drawn_at(area->viewport()).contains(drawn_at(form)) && !area->verticalScrollBar()->isVisible();
        if (tall) {
          EXPECT_TRUE(whole) << "a form of " << form->height() << " px in a view of " << area->viewport()->height();
        } else if (!whole) {
          EXPECT_EQ(dialog->geometry().top(), screen.top()) << "it scrolls with room left above it";
        }
        EXPECT_EQ(shared::testing::notice_faults(&window, dialog), std::vector<std::string>{});
        delete dialog;
      }
    }
  }
  i18n::set_locale("en");
}

// Advanced opened in New host and Edit host, over a window as large as the screen and over a
// short one at its bottom edge: the dialog grows downwards into the screen's room while its
// Advanced toggle stays under the pointer, and its form scrolls only past the screen's bottom
// less a notice's room; then a refused save's notice hangs below the footer, both on the
// screen, and nothing of the form is pressed together.
TEST_F(HostDialogOnTheScreen, AdvancedGrowsTheDialogIntoTheRoomBelowIt) {
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  const auto settle = [] {
    for (int i = 0; i < 8; ++i) QApplication::processEvents();
  };
  for (const char* locale : {"en", "ja"}) {
    i18n::set_locale(locale);
    for (const bool edit : {false, true}) {
      for (const bool short_window : {false, true}) {
        SCOPED_TRACE(std::string(locale) + (edit ? ", edit host" : ", new host") +
                     (short_window ? ", short window" : ""));
        QWidget window;
        window.setGeometry(screen);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        if (short_window) shared::testing::make_short(&window);
        QPointer<shared::Dialog> dialog =
            edit ? open_host_dialog(context, {.host = web}, &window) : open_host_dialog(context, {}, &window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        settle();
        auto* area = ui::find_element<QScrollArea>(dialog, "host-form-scroll");
        auto* form = ui::find_element<HostForm>(dialog, "host-form");
        auto* toggle = ui::find_element<QWidget>(dialog, "host-advanced");
        ASSERT_TRUE(area && form && toggle);
        // Scrolled to the toggle, as a user on a short screen does before clicking it.
        area->ensureWidgetVisible(toggle);
        settle();
        const QRect clicked = drawn_at(toggle);
        QTest::mouseClick(toggle, Qt::LeftButton);
        settle();
        ASSERT_TRUE(ui::find_element(dialog, "host-advanced-box"));
        EXPECT_EQ(drawn_at(toggle), clicked) << "Advanced moved from under the pointer";
        const bool whole =
            drawn_at(area->viewport()).contains(drawn_at(form)) && !area->verticalScrollBar()->isVisible();
        // As tall as it may be, short of the screen's room for two notices, or down to the
        // screen's bottom edge less the room of the notice to come.
        const int room_left = screen.bottom() - dialog->geometry().bottom();
        const bool tallest = screen.height() - dialog->height() <= shared::kit_style().px(13);
        EXPECT_TRUE(whole || room_left == shared::kit_style().px(6.5) || tallest)
            << "its form scrolls with " << room_left << " px left below a dialog of " << dialog->height();
        EXPECT_TRUE(shared::testing::on_the_screen(dialog->footer()));

        // No address: the save is refused.
        form->address->setFocus();
        form->address->selectAll();
        QTest::keyClick(form->address, Qt::Key_Backspace);
        settle();
        const auto before = shared::testing::drawn_controls(dialog);
        const QPoint was_at = dialog->mapToGlobal(QPoint(0, 0));
        QTest::keyClick(form->address, Qt::Key_Return);
        settle();
        ASSERT_TRUE(dialog);
        // Raised for the dialog or for its window, it is drawn in the dialog.
        auto raised = shared::notification_area(dialog)->toasts();
        if (raised.empty()) raised = shared::notification_area(&window)->toasts();
        ASSERT_FALSE(raised.empty());
        EXPECT_TRUE(shared::testing::readable(raised.back()) && !shared::testing::below_screen(raised.back()))
            << "the notice at " << shared::testing::on_screen(raised.back()).y() << ", " << raised.back()->isVisible()
            << ", dialog " << dialog->y() << " + " << dialog->height();
        EXPECT_TRUE(shared::testing::on_the_screen(dialog->footer()));
        EXPECT_EQ(shared::testing::squeezed(dialog, before, was_at), std::vector<std::string>{});
        delete dialog;
      }
    }
  }
  i18n::set_locale("en");
}

// Where each named part of the form is drawn across the screen: its left edge and width.
std::map<std::string, std::pair<int, int>> drawn_across(const QWidget* form) {
  std::map<std::string, std::pair<int, int>> across;
  for (const QWidget* w : form->findChildren<QWidget*>())
    if (w->objectName().startsWith(QLatin1String("host-")) && w->isVisible())
      across[w->objectName().toStdString()] = {drawn_at(w).left(), w->width()};
  return across;
}

// Between the short screen and the tall one, opening Advanced makes the form longer than the
// screen has room for and the form's scroll bar comes in; closing it lets the bar go (on the
// short screen the bar shows from the start, on the tall one never). The fields stay where
// they were drawn, as wide as they were, in New host, Edit host and Quick connect.
TEST_F(HostDialogOnTheScreen, TheFieldsKeepTheirWidthAsTheScrollBarComesAndGoes) {
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  const bool between = screen.height() > 720 && screen.height() < 1000;
  const auto settle = [] {
    for (int i = 0; i < 8; ++i) QApplication::processEvents();
  };
  enum class Kind { New, Edit, Quick };
  bool bar_came = false;
  for (const char* locale : {"en", "ja"}) {
    i18n::set_locale(locale);
    for (const Kind kind : {Kind::New, Kind::Edit, Kind::Quick}) {
      SCOPED_TRACE(std::string(locale) + (kind == Kind::New    ? ", new host"
                                          : kind == Kind::Edit ? ", edit host"
                                                               : ", quick connect"));
      QWidget window;
      window.setGeometry(screen);
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      QPointer<shared::Dialog> dialog = kind == Kind::Quick  ? open_temporary_connection_dialog(context, {}, &window)
                                        : kind == Kind::Edit ? open_host_dialog(context, {.host = web}, &window)
                                                             : open_host_dialog(context, {}, &window);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
      settle();
      auto* area = ui::find_element<QScrollArea>(dialog, "host-form-scroll");
      auto* form = ui::find_element<HostForm>(dialog, "host-form");
      auto* toggle = ui::find_element<QWidget>(dialog, "host-advanced");
      ASSERT_TRUE(area && form && toggle);
      const auto before = drawn_across(form);
      const bool bar_before = area->verticalScrollBar()->isVisible();
      for (int click = 0; click < 2; ++click) {
        area->ensureWidgetVisible(toggle);
        settle();
        QTest::mouseClick(toggle, Qt::LeftButton);
        settle();
        bar_came |= area->verticalScrollBar()->isVisible() != bar_before;
        for (const auto& [id, was] : before) {
          const QWidget* field = ui::find_element(form, id);
          ASSERT_TRUE(field) << id;
          EXPECT_EQ(std::pair(drawn_at(field).left(), field->width()), was)
              << id << (click == 0 ? " after Advanced opened" : " after Advanced closed") << ", the bar "
              << (area->verticalScrollBar()->isVisible() ? "shown" : "hidden");
        }
      }
      delete dialog;
    }
  }
  if (between) {
    EXPECT_TRUE(bar_came) << "Advanced never brought the scroll bar in";
  }
  i18n::set_locale("en");
}

// A refusal whose text quotes a long address, a word of 120 characters, at the largest
// interface font: its notice is taller than the room the screen leaves below a dialog that
// stands at the screen's top. The whole dialog stays on the screen with its footer and the
// notice below it, the form scrolls rather than pressing its fields together, and the notice
// covers nothing; once it has gone the dialog is as tall as before.
TEST_F(HostDialogOnTheScreen, ARefusalQuotingALongAddressKeepsTheDialogAndItsNoticeOnTheScreen) {
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  const auto settle = [] {
    for (int i = 0; i < 8; ++i) QApplication::processEvents();
  };
  shared::testing::ThemeForATest theme;
  theme.use(false, 18.0f);
  i18n::set_locale("en");
  enum class Kind { New, Edit, Quick };
  for (const Kind kind : {Kind::New, Kind::Edit, Kind::Quick}) {
    for (const bool advanced : {false, true}) {
      SCOPED_TRACE(std::string(kind == Kind::New    ? "new host"
                               : kind == Kind::Edit ? "edit host"
                                                    : "quick connect") +
                   (advanced ? ", Advanced open" : ""));
      QWidget window;
      window.setGeometry(screen);
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      QPointer<shared::Dialog> dialog = kind == Kind::Quick  ? open_temporary_connection_dialog(context, {}, &window)
                                        : kind == Kind::Edit ? open_host_dialog(context, {.host = web}, &window)
                                                             : open_host_dialog(context, {}, &window);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
      settle();
      auto* form = ui::find_element<HostForm>(dialog, "host-form");
      auto* area = ui::find_element<QScrollArea>(dialog, "host-form-scroll");
      auto* toggle = ui::find_element<QWidget>(dialog, "host-advanced");
      ASSERT_TRUE(form && area);
      if (advanced) {
        if (!toggle) continue;
        area->ensureWidgetVisible(toggle);
        settle();
        QTest::mouseClick(toggle, Qt::LeftButton);
        settle();
      }
      form->address->setFocus();
      form->address->setText(QString(120, u'w') + QStringLiteral(" x"));
      settle();
      const int height = dialog->height();
      const auto before = shared::testing::drawn_controls(dialog);
      QTest::keyClick(form->address, Qt::Key_Return);
      settle();
      ASSERT_TRUE(dialog);
      auto raised = shared::notification_area(dialog)->toasts();
      ASSERT_EQ(raised.size(), 1u);
      ASSERT_TRUE(QTest::qWaitFor([&] { return raised.back()->isVisible(); }, 20000));
      settle();
      EXPECT_TRUE(screen.contains(QRect(dialog->mapToGlobal(QPoint()), dialog->size())))
          << "the dialog at " << dialog->y() << " + " << dialog->height();
      EXPECT_TRUE(shared::testing::on_the_screen(dialog->footer()));
      EXPECT_TRUE(shared::testing::readable(raised.back()) && !shared::testing::below_screen(raised.back()))
          << "the notice at " << shared::testing::on_screen(raised.back()).y() << " + " << raised.back()->height();
      EXPECT_EQ(shared::testing::covered_or_resized(dialog, before), std::vector<std::string>{});

      shared::testing::dismiss_all_notifications(dialog);
      EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->height() == height; }, 20000))
          << dialog->height() << " px high once the notice went, was " << height;
      delete dialog;
    }
  }
}

}  // namespace
}  // namespace korvane::host
