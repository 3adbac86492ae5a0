/*
 * Runs the system-wide hotkey against a private X server, from the override to the window
 * toggling. A second facility acts as another client, so a refused registration shows that a
 * combination is taken.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "app/shortcuts/install.h"
#include "app/system_hotkey/hotkey_facility.h"
#include "app/system_hotkey/testing/x11_test_server.h"
#include "testsupport/scoped_env.h"

namespace korvane::app::shortcuts {
namespace {

using namespace hotkey::x11_test;

bool held_by_us(const hotkey::Hotkey& key) {
  // Another client cannot grab what this process holds.
  auto other = hotkey::HotkeyFacility::start();
  // A failure here is recorded, but the function goes on to return false, which an EXPECT_FALSE
  // caller would accept.
  EXPECT_TRUE(other.has_value());
  if (!other) return false;
  const bool refused = !(*other)->register_hotkey(key).has_value();
  // The trial succeeded, so release it or it would block later registrations.
  if (!refused) (*other)->unregister_hotkey(key);
  return refused;
}

bool wait_visible(QWidget& window, bool visible) {
  return QTest::qWaitFor([&] { return window.isVisible() == visible; }, 2000);
}

TEST(SystemHotkey, UserKeystrokeBecomesTheGrabAndTogglesTheWindow) {
  Xvfb server;
  ASSERT_TRUE(server.running());
  // Must be set before the facility starts, so that it connects to the test server.
  testsupport::ScopedEnv display("DISPLAY", server.display());
  init_shortcuts();
  install_system_hotkey();
  // Without a running facility the probe is false for any key, so this gives the negative checks
  // below their meaning.
  ASSERT_TRUE(probe_global_hotkey("ctrl-alt-m")) << "the facility runs and takes a free combination";
  const auto ctrl_alt_k = *hotkey::parse_hotkey("ctrl+alt+k");
  EXPECT_FALSE(held_by_us(ctrl_alt_k));  // the default registers nothing

  install_key_bindings({{"show-hide-app", "ctrl-alt-k"}});
  EXPECT_TRUE(held_by_us(ctrl_alt_k));

  QWidget window;
  window.show();
  window.activateWindow();
  // The hotkey hides the window only if it is active; otherwise it brings it forward.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  poll_hotkey_presses(&window);
  Typist typist(server.display());
  typist.chord({kControlL, kAltL, 'k'});
  EXPECT_TRUE(wait_visible(window, false));
  typist.chord({kControlL, kAltL, 'k'});
  EXPECT_TRUE(wait_visible(window, true));

  // The editor's probe answers without moving the hotkey in force: a combination another
  // program holds is refused.
  auto holder = hotkey::HotkeyFacility::start();
  ASSERT_TRUE(holder && (*holder)->register_hotkey(*hotkey::parse_hotkey("ctrl+alt+j")));
  EXPECT_TRUE(probe_global_hotkey("ctrl-alt-k"));
  EXPECT_FALSE(probe_global_hotkey("ctrl-alt-j")) << "another client holds it";
  EXPECT_TRUE(probe_global_hotkey("ctrl-alt-m"));
  EXPECT_FALSE(held_by_us(*hotkey::parse_hotkey("ctrl+alt+m"))) << "released again";
  EXPECT_TRUE(held_by_us(ctrl_alt_k));

  // A null override disables the row, which must release the hotkey too.
  install_key_bindings({{"show-hide-app", std::nullopt}});
  EXPECT_FALSE(held_by_us(ctrl_alt_k));
}

}  // namespace
}  // namespace korvane::app::shortcuts
