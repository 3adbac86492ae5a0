// The forward dialog on the screens users have: CTest runs these tests on a short screen and on
// a tall one (the SCREEN of their entries). A refused save's notice hangs below the footer in a
// room the dialog grows into, in each language: the form keeps every field as it was drawn, and
// the footer and the notice stay on the screen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forward/qt/forward_dialog.h"
#include "host_store/store.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/notifications.h"
#include "shared/testing/notices.h"
#include "ui/element_id.h"

namespace korvane::forward {
namespace {

void settle() {
  for (int i = 0; i < 8; ++i) QApplication::processEvents();
}

// Where the control is drawn on the screen, clipped by what holds it; empty when it is not.
QRect drawn_at(QWidget* dialog, std::string_view id) {
  const QWidget* w = ui::find_element(dialog, id);
  for (const auto& c : shared::testing::drawn_controls(dialog))
    if (c.widget == w) return c.at;
  return {};
}

// New port forward over a window as large as the screen, Enter on the empty form, then the
// notice closed with its ×: nothing of the form is pressed together or scrolled away on the
// way, Create stays where it was drawn for a second press, the footer and the notice can be
// read, and the dialog is as tall as before once it goes.
TEST(ForwardDialogOnTheScreen, ARefusedSavesNoticeGrowsTheDialogWithoutSqueezingIt) {
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  auto store = std::make_shared<host::HostStore>(hosts::empty_hosts_data());
  store->update([](hosts::HostData& d) {
    auto draft = hosts::new_host_draft("127.0.0.1", 22, "root", true, std::nullopt);
    draft.name = "loop";
    return *hosts::add_host(d, draft);
  });
  for (const char* locale : {"en", "ja", "zh-CN"}) {
    SCOPED_TRACE(locale);
    i18n::set_locale(locale);
    QWidget window;
    window.setGeometry(screen);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPointer<shared::Dialog> dialog = open_forward_dialog(std::nullopt, false, store, &window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    settle();
    const auto before = shared::testing::drawn_controls(dialog);
    const QPoint was_at = dialog->mapToGlobal(QPoint(0, 0));
    const int height = dialog->height();
    const QRect create = drawn_at(dialog, "commit");
    ASSERT_FALSE(create.isEmpty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(drawn_at(dialog, "commit"), create) << "Create moved, the dialog at " << dialog->y();
    // Raised for the dialog or for its window, it is drawn in the dialog.
    auto raised = shared::notification_area(dialog)->toasts();
    if (raised.empty()) raised = shared::notification_area(&window)->toasts();
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_TRUE(shared::testing::readable(raised.back()) && !shared::testing::below_screen(raised.back()))
        << "the notice at " << shared::testing::on_screen(raised.back()).y();
    EXPECT_TRUE(shared::testing::on_the_screen(dialog->footer()));
    EXPECT_EQ(shared::testing::squeezed(dialog, before, was_at), std::vector<std::string>{})
        << "a dialog of " << dialog->height() << " px, was " << height;
    shared::testing::dismiss_all_notifications(&window);
    settle();
    EXPECT_EQ(dialog->height(), height) << "once the notice has gone";
    EXPECT_EQ(shared::testing::squeezed(dialog, before, was_at), std::vector<std::string>{}) << "once it has gone";
    delete dialog.data();
  }
  i18n::set_locale("en");
}

}  // namespace
}  // namespace korvane::forward
