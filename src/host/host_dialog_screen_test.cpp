// The host dialogs on the screens users have: CTest runs these tests on a tall screen and on a
// short one (the SCREEN of their entries), where the form is to show whole and where it has to
// scroll, and in both there is to be room below the dialog for two notices.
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
#include <memory>
#include <string>
#include <vector>

#include "host/host_dialog.h"
#include "host/host_form.h"
#include "host/testing/store_fixture.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "keychain/credential_store.h"
#include "shared/dialog.h"
#include "shared/testing/notices.h"
#include "ui/element_id.h"

namespace korvane::host {
namespace {

// On the screen.
QRect drawn_at(const QWidget* w) {
  return {w->mapToGlobal(QPoint(0, 0)), w->size()};
}

// New host, Edit host and Quick connect open as tall as their form, in each language, over a
// window as large as the screen and over a short one at its bottom edge: on a tall screen the
// form shows whole, with no scroll bar; where the screen is too short the dialog uses its
// whole height above the room for notices before its form scrolls. Two notices below it can
// be read whole either way, and nothing of the dialog moves as they come and go.
TEST(HostDialogOnTheScreen, ShowsTheWholeFormWhereTheScreenHasRoomWithTwoNoticesBelow) {
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  const bool tall = screen.height() >= 1000;
  auto secrets = std::make_shared<keychain::MemoryCredentialStore>();
  testing::StoreFixture store(secrets);
  hosts::HostInput saved;
  saved.name = "web";
  saved.address = "web.lan";
  const hosts::Id web = store.edit([&](hosts::HostData& d) { return *hosts::add_host(d, saved); });
  const HostDialogContext context{store.editor, nullptr, [](hosts::Id) {}};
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

}  // namespace
}  // namespace korvane::host
