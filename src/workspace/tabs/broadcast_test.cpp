// Input broadcast on its own: real local shells in a dock, without the window around them.
// The terminal headers come before any Qt header (see shell/workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/local_pty.h"
#include "terminal/session_threads.h"
#include "terminal/testing/test_transport.h"
#include "workspace/tabs/broadcast.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include "i18n/i18n.h"
#include "shared/tabs.h"
#include "workspace/dock/dock_area.h"
#include "workspace/tabs/terminal_tabs.h"
#include "terminal/qt/testing/local_terminal_panel_watch.h"

namespace korvane::workspace {
namespace {

bool running(terminal::TerminalView& view) {
  return view.engine().lifecycle().state == terminal::LifecycleState::Running;
}

std::string text_of(terminal::TerminalView& view) {
  return terminal::testing::all_text(view.engine());
}

// A dock of local shells, their table and the broadcast over them.
class BroadcastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    ::setenv("PS1", "$ ", 1);
    window_.resize(1000, 700);
    auto* layout = new QVBoxLayout(&window_);
    dock_ = new DockArea(&window_);
    layout->addWidget(dock_);
    broadcast_ = std::make_unique<Broadcast>(tabs_, *dock_, &window_);
    window_.show();
  }
  // The dock goes first, then the sessions' threads, which must not outlive the test.
  void TearDown() override {
    broadcast_.reset();
    delete dock_;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    terminal::wait_for_session_threads(std::chrono::seconds(10));
  }

  terminal::LocalTerminalPanel* open_shell() {
    terminal::LocalShellLaunch launch;
    launch.shell = "/bin/sh";
    const std::uint64_t key = tabs_.next_local_key();
    auto* panel = new terminal::LocalTerminalPanel(
        key, std::make_shared<terminal::LocalShellFactory>(std::move(launch)), std::nullopt, nullptr);
    tabs_.add(key, panel);
    dock_->add_panel(panel, [panel](QWidget* parent) -> QWidget* { return panel->build_title(parent); });
    return panel;
  }
  void check(std::uint64_t local_key, bool on) { broadcast_->set_target({app::TabKind::LocalTerminal, local_key}, on); }

  QWidget window_;
  DockArea* dock_ = nullptr;
  TerminalTabs tabs_;
  std::unique_ptr<Broadcast> broadcast_;
};

TEST_F(BroadcastTest, TypingInACheckedTerminalReachesTheOtherCheckedOnesOnly) {
  std::vector<terminal::TerminalView*> views;
  for (int i = 0; i < 3; ++i) views.push_back(&open_shell()->view());
  for (auto* view : views) ASSERT_TRUE(QTest::qWaitFor([&] { return running(*view); }, 10000));
  // Typed input reaches the broadcast as the workspace relays it.
  for (const auto& [key, panel] : tabs_.locals())
    panel->on_tab_event = [this, key](const terminal::LocalTabEvent& e) {
      if (const auto* input = std::get_if<terminal::view_event::Input>(&e.event))
        broadcast_->repeat_input({app::TabKind::LocalTerminal, key}, *input);
    };
  int changes = 0;
  broadcast_->on_changed = [&] { ++changes; };

  // Off: a target cannot be set.
  check(1, true);
  EXPECT_TRUE(broadcast_->targets().empty());
  EXPECT_EQ(changes, 0);
  broadcast_->toggle();
  ASSERT_TRUE(broadcast_->active());
  EXPECT_GT(changes, 0);
  for (std::uint64_t key = 1; key <= 3; ++key) {
    const auto& mark = terminal::testing::broadcast_mark(*tabs_.local(key));
    ASSERT_TRUE(mark);
    EXPECT_FALSE(mark->included);
    EXPECT_TRUE(mark->available);
    EXPECT_EQ(mark->workspace_focus, &window_);
  }
  check(1, true);
  EXPECT_EQ(dock_->groups().size(), 1u) << "one target is not tiled";
  check(3, true);
  ASSERT_EQ(broadcast_->targets().size(), 2u);
  EXPECT_TRUE(terminal::testing::broadcast_mark(*tabs_.local(1))->included);
  EXPECT_FALSE(terminal::testing::broadcast_mark(*tabs_.local(2))->included);
  // The two targets stand side by side; the unchecked one stays with the first.
  const auto groups = dock_->groups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_NE(dock_->group_of(tabs_.local(1)), dock_->group_of(tabs_.local(3)));

  // Keys off: typing stays in its terminal.
  views[0]->send_terminal_input(terminal::InputBytes{"echo one-$((1+1))\r"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return text_of(*views[0]).find("one-2") != std::string::npos; }, 10000));
  QTest::qWait(300);  // a while in which the text, were it repeated, would show in the others
  EXPECT_EQ(text_of(*views[2]).find("one-2"), std::string::npos);

  broadcast_->toggle_keys();
  ASSERT_TRUE(broadcast_->keys());
  views[0]->send_terminal_input(terminal::InputBytes{"echo two-$((2+2))\r"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return text_of(*views[2]).find("two-4") != std::string::npos; }, 10000))
      << text_of(*views[2]);
  EXPECT_TRUE(QTest::qWaitFor([&] { return text_of(*views[0]).find("two-4") != std::string::npos; }, 10000));
  // The unchecked terminal's input is not repeated, and it received nothing.
  views[1]->send_terminal_input(terminal::InputBytes{"echo three-$((3+3))\r"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return text_of(*views[1]).find("three-6") != std::string::npos; }, 10000));
  QTest::qWait(300);  // a while in which the text, were it repeated, would show in the others
  EXPECT_EQ(text_of(*views[1]).find("two-4"), std::string::npos);
  EXPECT_EQ(text_of(*views[0]).find("three-6"), std::string::npos);
  EXPECT_EQ(text_of(*views[2]).find("three-6"), std::string::npos);

  // A target whose shell exits drops out, and a restart does not check it again.
  broadcast_->toggle_keys();
  views[2]->send_terminal_input(terminal::InputBytes{"exit\r"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !running(*views[2]); }, 10000));
  broadcast_->update_marks();
  EXPECT_EQ(broadcast_->targets().size(), 1u);
  EXPECT_FALSE(terminal::testing::broadcast_mark(*tabs_.local(3))->available);
  tabs_.local(3)->restart();
  ASSERT_TRUE(QTest::qWaitFor([&] { return running(*views[2]); }, 10000));
  broadcast_->update_marks();
  EXPECT_FALSE(terminal::testing::broadcast_mark(*tabs_.local(3))->included);

  // Off and on again: no targets, keys off, and off leaves no marks.
  broadcast_->toggle();
  EXPECT_FALSE(terminal::testing::broadcast_mark(*tabs_.local(1)));
  broadcast_->toggle();
  EXPECT_TRUE(broadcast_->targets().empty());
  EXPECT_FALSE(broadcast_->keys());
}

}  // namespace
}  // namespace korvane::workspace
