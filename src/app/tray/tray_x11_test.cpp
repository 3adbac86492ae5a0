// The tray icon against a real X display with a system tray manager: Xvfb, and a minimal
// manager that owns the tray selection as a desktop panel does, from the start or only later.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "app/actions/close_guard.h"
#include "app/actions/main_window.h"
#include "app/shortcuts/install.h"
#include "app/system_hotkey/testing/x11_test_server.h"
#include "app/tray/tray.h"
#include "app/tray/testing/tray_status.h"
#include "shared/notifications.h"
#include "app/actions/testing/quit_routine.h"
#include "shared/testing/notices.h"

namespace korvane::app::tray {
namespace {

class TrayManager {
 public:
  explicit TrayManager(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    const char name[] = "_NET_SYSTEM_TRAY_S0";
    auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr);
    const auto selection = reply->atom;
    std::free(reply);
    xcb_set_selection_owner(c_, window_, selection, XCB_CURRENT_TIME);
    auto* manager = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 7, "MANAGER"), nullptr);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = screen->root;
    event.type = manager->atom;
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = selection;
    event.data.data32[2] = window_;
    std::free(manager);
    xcb_send_event(c_, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  ~TrayManager() { xcb_disconnect(c_); }

 private:
  xcb_connection_t* c_;
  xcb_window_t window_;
};

QMenu* tray_menu() {
  for (auto* w : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->actions().size() == 2) return menu;
  return nullptr;
}

bool wait_for(const std::function<bool()>& done) {
  return QTest::qWaitFor(done, 2000);
}

std::string display() {
  const char* name = std::getenv("DISPLAY");
  return name ? name : "";
}

TEST(TrayOnX11, HidesIntoTheTrayAndItsMenuShowsOrQuits) {
  TrayManager manager(display());
  ASSERT_TRUE(wait_for([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
  QWidget window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  set_main_window(&window);
  shortcuts::init_shortcuts();
  int quits = 0, saves = 0;
  set_quit_routine([&] { ++quits; });

  install_tray(&window);
  install_main_window_close_handler(&window, [&](QWidget*) { ++saves; });
  update_tray(true, "en");
  ASSERT_TRUE(testing::tray_status().icon);
  EXPECT_FALSE(testing::tray_status().last_error.has_value());

  EXPECT_FALSE(window.close());
  EXPECT_FALSE(window.isVisible());  // hidden into the tray
  EXPECT_EQ(saves, 1);

  auto* menu = tray_menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->defaultAction(), menu->actions()[0]);
  menu->actions()[0]->trigger();
  EXPECT_TRUE(wait_for([&] { return window.isVisible(); }));
  EXPECT_EQ(quits, 0);

  update_tray(true, "ja");  // a new language builds a new menu
  QTest::qWait(10);
  menu = tray_menu();
  ASSERT_NE(menu, nullptr);
  window.hide();
  menu->actions()[1]->trigger();
  EXPECT_TRUE(wait_for([&] { return quits == 1; }));
  EXPECT_TRUE(wait_for([&] { return window.isVisible(); }));  // brought forward before quitting

  set_quit_routine([] { QCoreApplication::quit(); });
  window.hide();
  update_tray(false, "ja");
  EXPECT_FALSE(testing::tray_status().icon);
  EXPECT_TRUE(window.isVisible());  // turning the setting off shows the window again
  QTest::qWait(10);
  EXPECT_TRUE(shared::testing::toasts(shared::notification_area(&window)).empty());
  set_main_window(nullptr);
}

std::size_t notices_in(QWidget& window) {
  return shared::notification_area(&window)->toasts().size();
}

// The one notice shown, once it is another than `before` (a telling again takes the last
// one's place); none while that has not come.
const shared::Toast* told_again(QWidget& window, const shared::Toast* before) {
  const shared::Toast* now = nullptr;
  (void)wait_for([&] {
    const auto shown = shared::notification_area(&window)->toasts();
    now = shown.size() == 1 && shown.front() != before ? shown.front() : nullptr;
    return now != nullptr;
  });
  return now;
}

// The setting was turned on while no tray was there: the window stayed, with the notice. A tray
// that comes later takes the window at its next close, without a restart.
TEST(TrayOnX11, ATrayThatComesLaterTakesTheWindowAtTheNextClose) {
  ASSERT_TRUE(wait_for([] { return !QSystemTrayIcon::isSystemTrayAvailable(); })) << "a tray is left over";
  QWidget window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  set_main_window(&window);
  shortcuts::init_shortcuts();
  install_tray(&window);
  install_main_window_close_handler(&window, [](QWidget*) {});
  update_tray(true, "en");
  EXPECT_EQ(testing::tray_status().last_error, QString(kNoSystemTray));
  const shared::Toast* first = told_again(window, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());
  const shared::Toast* second = told_again(window, first);
  ASSERT_NE(second, nullptr) << "the close says why the window stays";

  TrayManager manager(display());
  ASSERT_TRUE(wait_for([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
  EXPECT_FALSE(window.close());
  EXPECT_FALSE(window.isVisible()) << "hidden into the tray that came";
  EXPECT_TRUE(testing::tray_status().icon);
  EXPECT_FALSE(testing::tray_status().last_error.has_value());
  QTest::qWait(10);  // a while in which a notice, had one been posted, would come
  ASSERT_EQ(notices_in(window), 1u);
  EXPECT_EQ(shared::notification_area(&window)->toasts().front(), second);

  // The icon made at the close brings the window back.
  auto* menu = tray_menu();
  ASSERT_NE(menu, nullptr);
  menu->actions()[0]->trigger();
  EXPECT_TRUE(wait_for([&] { return window.isVisible(); }));
  set_main_window(nullptr);
}

}  // namespace
}  // namespace korvane::app::tray

int main(int argc, char** argv) {
  korvane::app::hotkey::x11_test::Xvfb server;
  if (!server.running()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  ::setenv("DISPLAY", server.display().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");  // the X11 tray protocol, not a desktop bus
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
