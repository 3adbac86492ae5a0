// The tmux panel offscreen: its reads under a clock of the test's own and what a listing
// and each problem show, found by element id. What its buttons do on the host's tmux is
// clicked through the workspace (workspace_tool_panels_test).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPoint>
#include <QTest>
#include <string>
#include <utility>

#include "app/actions/action.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/elided_label.h"
#include "shared/kit_style.h"
#include "shared/testing/kit_theme.h"
#include "shared/testing/widget_testing.h"
#include "tmux/tmux_panel.h"
#include "tool_panel/testing/fake_host.h"
#include "ui/element_id.h"
#include "tool_panel/testing/settle_readings.h"

namespace korvane::tmux {
namespace {

using tool_panel::FakeHost;

using namespace std::chrono_literals;

constexpr std::string_view kListing =
    "@@version\ntmux 3.3a\n@@tty\npts/3\n@@clients\n/dev/pts/3 $1\n@@sessions\n"
    "$0:0:1:train:/srv/app\n$1:1:2:web:\n@@status 0\n";

class TmuxPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    panel = new TmuxPanel(&window, host.later());
    window.resize(360, 600);
    window.show();
  }
  template <class T = QWidget>
  T* find(const std::string& id) {
    return window.findChild<T*>(QString::fromStdString(id));
  }

  QWidget window;
  FakeHost host;
  TmuxPanel* panel = nullptr;
  std::shared_ptr<tool_panel::TerminalPort> port = host.port();
  tool_panel::PanelTarget target{port, {app::TabKind::RemoteTerminal, 3}};
};

TEST_F(TmuxPanelTest, TheListingMarksTheTerminalsSessionAndItsButtons) {
  panel->follow({target, true});
  host.run();
  EXPECT_TRUE(find("tmux-loading"));
  EXPECT_FALSE(find<shared::Button>("tmux-new")->isEnabled());
  host.answer(kListing);
  EXPECT_EQ(find<QLabel>("tmux-summary")->text(), "\u2068tmux 3.3a\u2069");
  EXPECT_TRUE(find<shared::Button>("tmux-new")->isEnabled());
  EXPECT_TRUE(find<shared::Button>("tmux-detach")->isEnabled());
  EXPECT_EQ(find("tmux-session:web")->accessibleName(), "\u2068web\u2069 \u00B7 1 attached \u00B7 Current");
  EXPECT_EQ(find("tmux-session:train")->accessibleName(),
            "\u2068train\u2069 \u00B7 Detached \u00B7 \u2068/srv/app\u2069");
  EXPECT_FALSE(find("tmux-attach:web")->isEnabled());
  EXPECT_NE(find("tmux-attach:web")->toolTip(), find("tmux-attach:train")->toolTip());
  EXPECT_FALSE(find("tmux-path:web"));
  EXPECT_TRUE(find("tmux-attach:train")->isEnabled());
  EXPECT_TRUE(find("tmux-kill:web")->isEnabled());
  // The "Current" tag stands beside the name, not at the row's far end.
  panel->resize(360, 600);
  QApplication::processEvents();
  auto* name = find("tmux-name:web");
  auto* tag = find("tmux-session:web")->findChild<QWidget*>("tmux-current");
  ASSERT_TRUE(name && tag);
  // Where the drawn name ends, whatever room its label was given.
  const int name_end = name->mapTo(window.window(), QPoint(name->sizeHint().width(), 0)).x();
  const int tag_start = tag->mapTo(window.window(), QPoint(0, 0)).x();
  EXPECT_LE(tag_start - name_end, shared::kit_style().px(0.5) + 1);
  EXPECT_GE(tag_start, name_end);
}

// The status tag is tinted by the state: "1 attached" in the success colour, "Detached" in the
// muted one, each with its fill and border, in both themes.
TEST_F(TmuxPanelTest, TheStatusTagWearsTheSessionsColour) {
  shared::testing::ThemeForATest theme;
  panel->follow({target, true});
  host.run();
  host.answer(kListing);
  panel->resize(window.size());  // both rows in view
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (const bool dark : {false, true}) {
    theme.use(dark);
    for (const auto& [session, tone] : {std::pair{"web", "success"}, std::pair{"train", "muted"}}) {
      auto* tag = find(std::string("tmux-session:") + session)->findChild<QWidget*>("tmux-status");
      ASSERT_NE(tag, nullptr);
      EXPECT_EQ(shared::testing::tint_fault(tag, shared::tone_color(tone)), "") << session << (dark ? " dark" : "");
    }
  }
}

// A session named to turn its row around shows its name written out.
TEST_F(TmuxPanelTest, ASessionNameShowsWhatItHolds) {
  panel->follow({target, true});
  host.run();
  host.answer("@@version\ntmux 3.3a\n@@sessions\n$4:0:0:evil\u202Egnp.exe:/srv\n@@status 0\n");
  auto* title = find<shared::ElidedLabel>("tmux-name:evil\u202Egnp.exe");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->full_text(), "\u2068evil\\u202egnp.exe\u2069");
  EXPECT_FALSE(find("tmux-session:evil\u202Egnp.exe")->accessibleName().contains(QChar(0x202E)));
  EXPECT_TRUE(find("tmux-kill:evil\u202Egnp.exe"));
}

TEST_F(TmuxPanelTest, AProblemShowsItsMessageAndKeepsOrDropsTheListing) {
  panel->follow({target, true});
  host.run();
  host.answer(kListing);
  // Not connected: only the message, the old version stays in the summary, and a read
  // follows every 2 s.
  host.connected = false;
  panel->refresh_tmux();
  EXPECT_EQ(host.run(), (std::vector<std::chrono::milliseconds>{0ms}));
  EXPECT_TRUE(find<QLabel>("tmux-message")->text().startsWith("The terminal isn\u2019t connected"));
  EXPECT_FALSE(find("tmux-session:web"));
  EXPECT_EQ(find<QLabel>("tmux-summary")->text(), "\u2068tmux 3.3a\u2069");
  EXPECT_EQ(host.run(), (std::vector{kTmuxRetryDelay}));
  host.connected = true;
  host.run();
  host.answer("@@version\ntmux 3.3a\n@@sessions\nopen terminal failed\n@@status 1\n");
  EXPECT_EQ(find<QLabel>("tmux-message")->text(), "Couldn\u2019t list the tmux sessions: open terminal failed");
  EXPECT_TRUE(find("tmux-session:web"));
  panel->refresh_tmux();
  host.run();
  host.answer("@@missing\n");
  EXPECT_EQ(find<QLabel>("tmux-summary")->text(), "tmux isn\u2019t installed on the host");
  EXPECT_FALSE(find<shared::Button>("tmux-new")->isEnabled());
  EXPECT_FALSE(find("tmux-session:web"));
}

TEST_F(TmuxPanelTest, ARefreshKeepsTheRowsThatStayedAndTheirFocus) {
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  panel->set_tmux_target(target, true);
  host.run();
  host.answer(kListing);
  QWidget* web = find("tmux-session:web");
  QWidget* train = find("tmux-session:train");
  find("tmux-rename:web")->setFocus();
  // train gains a client; web stays as it was.
  panel->refresh_tmux();
  host.run();
  host.answer(
      "@@version\ntmux 3.3a\n@@tty\npts/3\n@@clients\n/dev/pts/3 $1\n@@sessions\n"
      "$0:1:1:train:/srv/app\n$1:1:2:web:\n@@status 0\n");
  EXPECT_EQ(find("tmux-session:web"), web);
  EXPECT_NE(find("tmux-session:train"), train);
  EXPECT_EQ(find("tmux-session:train")->accessibleName(),
            "\u2068train\u2069 \u00B7 1 attached \u00B7 \u2068/srv/app\u2069");
  EXPECT_TRUE(find("tmux-rename:web")->hasFocus());
  // The row made anew follows the header's buttons in the keyboard's order.
  EXPECT_EQ(find("tmux-detach")->nextInFocusChain(), find("tmux-attach:train"));
}

}  // namespace
}  // namespace korvane::tmux
