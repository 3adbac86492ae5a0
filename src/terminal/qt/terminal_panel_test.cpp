// The remote and local terminal tabs over local shells, and the broadcast checkbox.
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <cstdlib>

#include "i18n/i18n.h"
#include "shared/check.h"
#include "shared/tabs.h"
#include "terminal/local_pty.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::terminal {
namespace {

std::string screen(TerminalView& view) {
  auto c = view.engine().visible_content();
  std::string out;
  for (auto& cell : c.cells) out += cell.text.empty() ? " " : cell.text;
  return out;
}

std::shared_ptr<TransportFactory> shell() {
  ::setenv("PS1", "$ ", 1);
  return std::make_shared<LocalShellFactory>(LocalShellLaunch{std::string("/bin/sh"), std::nullopt, std::nullopt});
}

bool running(TerminalView& view) {
  return QTest::qWaitFor([&] { return view.engine().lifecycle().state == LifecycleState::Running; }, 10000);
}

TEST(LocalTerminalPanel, ExitShowsTheBarAndRestartStartsANewShell) {
  i18n::set_locale("en");
  LocalTerminalPanel panel(7, shell(), std::nullopt, nullptr);
  panel.resize(700, 400);
  panel.show();
  ASSERT_TRUE(running(panel.view()));
  EXPECT_EQ(panel.tab_title().toStdString(), "Local terminal 7");
  auto* bar = ui::find_element<QWidget>(&panel, "local-terminal-exit-7");
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->isVisible());
  ASSERT_TRUE(panel.view().send_text_to_terminal("exit 3", true, false));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 10000));
  EXPECT_EQ(bar->findChild<QLabel*>()->text().toStdString(), "Exited (exit code 3)");
  // Keys are dropped while the shell is gone.
  EXPECT_FALSE(panel.view().send_terminal_input(InputBytes{"x"}));
  ui::dispatch_action(&panel.view(), ui::ActionValue(app::make_action(app::ActionId::RestartLocalTerminal, app::RecordId{7})));
  ASSERT_TRUE(running(panel.view()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 5000));
}

TEST(LocalTerminalPanel, ShellTitlesAreShortened) {
  struct Case {
    const char* title;
    const char* computer;
    const char* expected;
  };
  const Case cases[] = {
      {R"(C:\WINDOWS\system32\cmd.exe)", "", "cmd"},
      {R"(C:\TOOLS\VIM.EXE)", "", "VIM"},
      {R"(Administrator: C:\Program Files\PowerShell\7\pwsh.exe)", "", "Administrator: pwsh"},
      {"someone@PC01: /var/lib/docker/volumes/data/", "pc01.lan", "data"},
      {"someone@pc02: /var/lib/docker/volumes/data/", "pc01.lan", "someone@pc02: /var/lib/docker/volumes/data/"},
      {"someone-with-a-long-name@pc01: /", "pc01.lan", "/"},
      {"me@pc01: ~", "pc01", "me@pc01: ~"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(local_shell_title(std::string(c.title), c.computer)->toStdString(), c.expected) << c.title;
  EXPECT_FALSE(local_shell_title(std::nullopt, "x"));
}

TEST(TerminalPanel, ADuplicatedTabReturnsToItsFolderAndRelaysEvents) {
  i18n::set_locale("en");
  RemoteHost host{9, "web-1", "10.0.0.5", shared::HostProtocol::Telnet, std::nullopt, 0, 0, false};
  TerminalPanel panel(4, host, shell(), std::string("/tmp"), nullptr);
  int connected = 0;
  panel.on_tab_event = [&](const RemoteTabEvent& e) {
    EXPECT_EQ(e.tab_id, 4u);
    if (auto* ui_event = std::get_if<TerminalUiEvent>(&e.event))
      connected += std::holds_alternative<engine_event::Connected>(*ui_event);
  };
  panel.resize(700, 400);
  panel.show();
  ASSERT_TRUE(running(panel.view()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return screen(panel.view()).find("cd -- '/tmp'") != std::string::npos; }, 10000));
  EXPECT_EQ(connected, 1);
  EXPECT_EQ(panel.view().objectName(), "terminal-4");
  EXPECT_EQ(panel.status(), 2);

  shared::Menu menu("tab-menu");
  panel.fill_menu(menu);
  std::vector<std::string> ids;
  for (QAction* a : menu.actions())
    if (!a->isSeparator()) ids.push_back(a->objectName().toStdString());
  ASSERT_GE(ids.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 7),
            (std::vector<std::string>{"terminal-tab-rename", "terminal-tab-duplicate", "terminal-tab-send-break",
                                      "terminal-tab-copy-address", "terminal-tab-reconnect", "terminal-tab-edit-host",
                                      "terminal-tab-reveal-host"}));
  EXPECT_EQ(menu.findChild<QAction*>("terminal-tab-copy-address")->text().toStdString(), "Copy IP");

  // A reconnect never types the cd line again.
  panel.reconnect();
  ASSERT_TRUE(running(panel.view()));
  QTest::qWait(300);
  std::string text = screen(panel.view());
  int count = 0;
  for (auto pos = text.find("cd -- '/tmp'"); pos != std::string::npos; pos = text.find("cd -- '/tmp'", pos + 1)) ++count;
  EXPECT_EQ(count, 1);
}

TEST(Broadcast, TheCheckboxAsksTheWorkspaceToIncludeTheTab) {
  i18n::set_locale("en");
  QWidget workspace;
  std::vector<app::BroadcastTarget> asked;
  ui::on_action(&workspace, app::full_name(app::ActionId::SetBroadcastTarget), [&](const ui::ActionValue& v) {
    asked.push_back(std::get<app::BroadcastTarget>(v.get<app::Action>()->payload));
  });
  BroadcastMark mark{&workspace, false, true};
  auto* box = broadcast_checkbox(mark, {app::TabKind::LocalTerminal, 3}, "web-1", &workspace);
  EXPECT_EQ(box->objectName(), "broadcast-local-3");
  EXPECT_EQ(box->toolTip().toStdString(), "Include “web-1” in input broadcast");
  box->click();
  box->click();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], (app::BroadcastTarget{{app::TabKind::LocalTerminal, 3}, true}));
  EXPECT_FALSE(asked[1].takes_part);

  auto* off = broadcast_checkbox({&workspace, false, false}, {app::TabKind::RemoteTerminal, 5}, "db", &workspace);
  EXPECT_EQ(off->objectName(), "broadcast-remote-5");
  EXPECT_FALSE(off->isEnabled());
  EXPECT_EQ(off->toolTip().toStdString(), "Connect this terminal to include it in input broadcast");
  // A name the remote side set is shown as it stands, never as markup.
  auto* marked = broadcast_checkbox(mark, {app::TabKind::RemoteTerminal, 6}, "<b>x</b>", &workspace);
  EXPECT_EQ(marked->toolTip().toStdString(), "<qt>Include “&lt;b&gt;x&lt;/b&gt;” in input broadcast</qt>");
}

}  // namespace
}  // namespace korvane::terminal
