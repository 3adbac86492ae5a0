// The remote and local terminal tabs over local shells, and the broadcast checkbox.
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QMenu>
#include <QVBoxLayout>
#include <cstdlib>
#include <fcntl.h>

#include "base/unique_fd.h"
#include "i18n/i18n.h"
#include "shared/check.h"
#include "shared/tabs.h"
#include "terminal/local_pty.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "terminal/qt/testing/terminal_view_watch.h"

namespace korvane::terminal {
namespace {

// The cells are joined without line breaks, so a command that wraps at the edge can still be
// found. An empty cell becomes one space, which keeps neighbouring words apart.
std::string screen(TerminalView& view) {
  auto c = view.engine().visible_content();
  std::string out;
  for (auto& cell : c.cells) out += cell.text.empty() ? " " : cell.text;
  return out;
}

// PS1 is set in the test process itself, so a shell that inherits it shows a short, known prompt.
std::shared_ptr<TransportFactory> shell() {
  ::setenv("PS1", "$ ", 1);
  return std::make_shared<LocalShellFactory>(LocalShellLaunch{std::string("/bin/sh"), std::nullopt, std::nullopt});
}

// The wait keeps the event loop going for up to ten seconds. It returns false on a timeout, so
// callers assert on it before they use the session.
bool running(TerminalView& view) {
  return QTest::qWaitFor([&] { return view.engine().lifecycle().state == LifecycleState::Running; }, 10000);
}

// Follows one tab through a whole cycle: running with the bar hidden, ended with the exit code in
// the bar, then running again with the bar gone.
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
  // The restart goes through the action dispatch, starting at the view and carrying the panel's
  // own id 7, so the handler is tested along with the restart.
  ui::dispatch_action(&panel.view(),
                      ui::ActionValue(app::make_action(app::ActionId::RestartLocalTerminal, app::RecordId{7})));
  ASSERT_TRUE(running(panel.view()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 5000));
}

// The name a local tab falls back on follows a change of language; a title the shell set
// and a name the user gave stay as they are.
TEST(LocalTerminalPanel, TheFallbackNameFollowsAChangeOfLanguage) {
  i18n::set_locale("en");
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* fallback = new LocalTerminalPanel(4, shell(), std::nullopt, nullptr);
  auto* titled = new LocalTerminalPanel(5, shell(), std::nullopt, nullptr);
  auto* renamed = new LocalTerminalPanel(6, shell(), SavedTerminalTitle{"deploy", std::nullopt, true}, nullptr);
  // The tab strip shows the title as it was when the panel last spoke of a change.
  std::map<LocalTerminalPanel*, QString> shown;
  // Each panel's title is noted once by hand and afterwards only from on_changed. A panel that
  // changed its name without telling its owner would therefore leave the old text here and fail
  // below.
  for (LocalTerminalPanel* panel : {fallback, titled, renamed}) {
    layout->addWidget(panel);
    shown[panel] = panel->tab_title();
    panel->on_changed = [&shown, panel] { shown[panel] = panel->tab_title(); };
  }
  window.resize(600, 600);
  window.show();
  for (LocalTerminalPanel* panel : {fallback, titled, renamed}) ASSERT_TRUE(running(panel->view()));
  // The shell receives \033 and \007 as text within single quotes, and its printf turns them into
  // ESC and BEL. Together they form the OSC 0 sequence, which sets the window title to build.
  ASSERT_TRUE(titled->view().send_text_to_terminal("printf '\\033]0;build\\007'", true, false));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown[titled] == "build"; }, 10000));
  // The second round switches back, which tests a change in both directions and leaves English set
  // for the tests that follow.
  for (const char* locale : {"ja", "en"}) {
    i18n::set_locale(locale);
    // Lets queued work of the language change run before the titles are read.
    QApplication::processEvents();
    EXPECT_EQ(shown[fallback].toStdString(), local_terminal_title(4).toStdString()) << locale;
    EXPECT_EQ(shown[titled].toStdString(), "build") << locale;
    EXPECT_EQ(shown[renamed].toStdString(), "deploy") << locale;
    auto* restart = ui::find_element<QPushButton>(fallback, "restart-local-terminal-4");
    ASSERT_NE(restart, nullptr);
    EXPECT_EQ(restart->text().toStdString(), i18n::localize("terminal.local.restart").toStdString()) << locale;
  }
  // The loop compares with what local_terminal_title returns, so this fixed text makes sure that
  // the name really came back in English.
  EXPECT_EQ(shown[fallback].toStdString(), "Local terminal 4");
}

TEST(LocalTerminalPanel, TitleMenuAndToolbarRestart) {
  i18n::set_locale("en");
  EXPECT_EQ(local_terminal_title(3).toStdString(), "Local terminal 3");
  i18n::set_locale("ja");
  // The title is made in the language set at the time of the call, so the same number gives
  // another text here.
  EXPECT_NE(local_terminal_title(3).toStdString(), "Local terminal 3");
  i18n::set_locale("en");
  LocalTerminalPanel panel(8, shell(), std::nullopt, nullptr);
  panel.resize(600, 300);
  panel.show();
  ASSERT_TRUE(running(panel.view()));
  shared::Menu menu("tab-menu");
  panel.fill_menu(menu);
  // An assertion rather than an expectation, because the lines below index the first three
  // actions.
  ASSERT_GE(menu.actions().size(), 3);
  EXPECT_EQ(menu.actions()[0]->objectName().toStdString(), "local-terminal-restart-8");
  EXPECT_EQ(menu.actions()[0]->text().toStdString(), "Restart");
  EXPECT_FALSE(menu.actions()[0]->icon().isNull());
  EXPECT_TRUE(menu.actions()[1]->isSeparator());
  EXPECT_EQ(menu.actions()[2]->objectName().toStdString(), "tab-menu-close");
  auto buttons = panel.build_buttons(&panel);
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0]->objectName().toStdString(), "restart-local-terminal-toolbar-8");
  // The tab's title carries it beside the name, out of the keyboard's way.
  auto* title = panel.build_title(&panel);
  // Searched under the title and not under the panel, because the button built just above is a
  // child of the panel with the same id.
  auto* shown = ui::find_element<QAbstractButton>(title, "restart-local-terminal-toolbar-8");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->focusPolicy(), Qt::NoFocus);
  // The old shell is running already, so the Running state alone would prove nothing. A changed
  // generation shows that the click started a new session.
  const auto first = panel.view().engine().generation();
  QTest::mouseClick(buttons[0], Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return panel.view().engine().generation() != first; }, 5000));
  ASSERT_TRUE(running(panel.view()));
}

// Covers Windows program paths, which shrink to the program's name without .exe in either case,
// and the user@computer: folder titles of Unix shells.
TEST(LocalTerminalPanel, ShellTitlesAreShortened) {
  struct Case {
    const char* title;
    const char* computer;
    const char* expected;
  };
  // The computer is compared without regard to case or domain: PC01 matches pc01.lan, so only the
  // last folder, data, remains. For pc02 the title stays whole, as that is another machine. The
  // short me@pc01: ~ stays whole although the machine matches.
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
  // No title in gives no title out. The cases above each pass one, which is why their results can
  // be dereferenced.
  EXPECT_FALSE(local_shell_title(std::nullopt, "x"));
}

// The host says telnet while the factory starts a local shell: the protocol only decides what the
// menus offer, and the shell makes the typed line visible on the screen.
TEST(TerminalPanel, ADuplicatedTabReturnsToItsFolderAndRelaysEvents) {
  i18n::set_locale("en");
  RemoteHost host{9, "web-1", "10.0.0.5", shared::HostProtocol::Telnet, std::nullopt, 0, 0, false};
  TerminalPanel panel(4, host, shell(), std::string("/tmp"), nullptr);
  int connected = 0;
  // Set before the panel is shown, so that the first Connected event is counted. The tab id is
  // checked on each relayed event.
  panel.on_tab_event = [&](const RemoteTabEvent& e) {
    EXPECT_EQ(e.tab_id, 4u);
    if (auto* ui_event = std::get_if<TerminalUiEvent>(&e.event))
      connected += std::holds_alternative<engine_event::Connected>(*ui_event);
  };
  panel.resize(700, 400);
  panel.show();
  ASSERT_TRUE(running(panel.view()));
  // Looks for the echo of the typed command, so the quoting of the path is checked along with the
  // sending.
  EXPECT_TRUE(QTest::qWaitFor([&] { return screen(panel.view()).find("cd -- '/tmp'") != std::string::npos; }, 10000));
  EXPECT_EQ(connected, 1);
  EXPECT_EQ(panel.view().objectName(), "terminal-4");
  // A running session has status 2; one that has ended has 0, as
  // DisconnectIsOffOnceTheSessionEnded expects.
  EXPECT_EQ(panel.status(), 2);

  shared::Menu menu("tab-menu");
  panel.fill_menu(menu);
  std::vector<std::string> ids;
  for (QAction* a : menu.actions())
    if (!a->isSeparator()) ids.push_back(a->objectName().toStdString());
  ASSERT_GE(ids.size(), 7u);
  // Only the first seven are compared, because the entries shared by the tabs follow them. Send
  // break is among them because the host is a telnet one.
  EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 7),
            (std::vector<std::string>{"terminal-tab-rename", "terminal-tab-duplicate", "terminal-tab-send-break",
                                      "terminal-tab-copy-address", "terminal-tab-reconnect", "terminal-tab-edit-host",
                                      "terminal-tab-reveal-host"}));
  EXPECT_EQ(menu.findChild<QAction*>("terminal-tab-copy-address")->text().toStdString(), "Copy IP");

  // A reconnect never types the cd line again.
  panel.reconnect();
  ASSERT_TRUE(running(panel.view()));
  QTest::qWait(300);  // a while in which the cd line, were it typed again, would show
  std::string text = screen(panel.view());
  int count = 0;
  // The search goes on one character after each hit. The line typed before the reconnect is still
  // on the screen, so the right count is one and not zero.
  for (auto pos = text.find("cd -- '/tmp'"); pos != std::string::npos; pos = text.find("cd -- '/tmp'", pos + 1))
    ++count;
  EXPECT_EQ(count, 1);
}

// The store's answer for one host, as the workspace's lookup would give it.
struct OneHost final : HostLookup {
  // Empty stands for a host that the store no longer holds.
  std::optional<FoundHost> found;
  std::optional<FoundHost> find_host(std::uint64_t) const override { return found; }
};

// Puts order, grouping and enabled state into one list, so a single comparison checks them all. A
// separator becomes "|", a disabled entry gets " (off)", and the walk ends at the first of the
// shared tab entries, whose ids begin with tab-menu-.
std::vector<std::string> entry_ids(const QMenu& menu) {
  std::vector<std::string> ids;
  for (QAction* a : menu.actions()) {
    if (a->isSeparator())
      ids.push_back("|");
    else if (a->objectName().startsWith("tab-menu-"))
      break;
    else
      ids.push_back(a->objectName().toStdString() + (a->isEnabled() ? "" : " (off)"));
  }
  return ids;
}

// Runs each combination of protocol, address and lookup answer through the tab menu, the toolbar
// buttons, the title and the context menu of a new panel.
TEST(TerminalPanel, MenusFollowWhatTheStoreHoldsOfTheHost) {
  i18n::set_locale("en");
  struct Case {
    shared::HostProtocol protocol;
    const char* address;
    std::optional<FoundHost> found;
    std::vector<std::string> tab_menu;   // before the shared tab items
    std::vector<std::string> view_menu;  // the host's and the session's entries of the context menu
  };
  using P = shared::HostProtocol;
  // FoundHost holds whether the host is SSH and then whether it is saved. In the last case the two
  // menus differ on purpose of the data: the tab menu asks the lookup and drops SFTP, while the
  // context menu goes by the tab's protocol and keeps it. The bracketed IPv6 address counts as an
  // IP, hence copy-ip.
  const Case cases[] = {
      {P::Telnet,
       "web.example",
       FoundHost{false, true},
       {"terminal-tab-rename", "terminal-tab-duplicate", "terminal-tab-send-break", "terminal-tab-copy-address",
        "terminal-tab-reconnect", "terminal-tab-edit-host", "terminal-tab-reveal-host", "|"},
       {"terminal-menu-copy-host-name", "terminal-menu-copy-id", "terminal-menu-reconnect",
        "terminal-menu-disconnect"}},
      {P::Serial,
       "/dev/ttyS0",
       FoundHost{false, true},
       {"terminal-tab-rename", "terminal-tab-duplicate", "terminal-tab-send-break", "terminal-tab-reconnect",
        "terminal-tab-edit-host", "terminal-tab-reveal-host", "|"},
       {"terminal-menu-copy-id", "terminal-menu-reconnect", "terminal-menu-disconnect"}},
      // A quick-connect host: no editing, no place in the host list.
      {P::Ssh,
       "[fe80::1]",
       FoundHost{true, false},
       {"terminal-tab-rename", "terminal-tab-duplicate", "terminal-tab-open-sftp", "terminal-tab-copy-address",
        "terminal-tab-reconnect", "|"},
       {"terminal-menu-copy-ip", "terminal-menu-copy-id", "terminal-menu-open-sftp", "terminal-menu-reconnect",
        "terminal-menu-disconnect"}},
      // Deleted while the tab stayed open.
      {P::Ssh,
       "10.0.0.5",
       std::nullopt,
       {"terminal-tab-rename", "terminal-tab-reconnect", "|"},
       {"terminal-menu-copy-id", "terminal-menu-open-sftp", "terminal-menu-reconnect", "terminal-menu-disconnect"}},
  };
  for (const Case& c : cases) {
    auto lookup = std::make_shared<OneHost>();
    lookup->found = c.found;
    TerminalPanel panel(2, RemoteHost{5, "web-1", c.address, c.protocol, std::nullopt, 0, 0, false}, shell(),
                        std::nullopt, nullptr);
    // Set before the menus are built, since they ask the lookup at that moment.
    panel.set_host_lookup(lookup);
    panel.resize(600, 300);
    panel.show();
    ASSERT_TRUE(running(panel.view()));
    shared::Menu menu("tab-menu");
    panel.fill_menu(menu);
    EXPECT_EQ(entry_ids(menu), c.tab_menu) << c.address;
    // Reconnect, and SFTP where the menu offers it too.
    const bool sftp = std::ranges::find(c.tab_menu, std::string("terminal-tab-open-sftp")) != c.tab_menu.end();
    // The expected number comes from the expected menu, so the buttons and the menu are held to
    // the same rule.
    EXPECT_EQ(panel.build_buttons(&panel).size(), sftp ? 2u : 1u) << c.address;
    // The tab's title shows them beside the name.
    auto* title = panel.build_title(&panel);
    EXPECT_EQ(ui::find_element<QAbstractButton>(title, "sftp-2") != nullptr, sftp) << c.address;
    EXPECT_NE(ui::find_element<QAbstractButton>(title, "reconnect-2"), nullptr) << c.address;
    // No probe answered a local shell: no latency label.
    EXPECT_EQ(panel.build_latency(), nullptr);

    panel.view().show_terminal_menu(settings::ClickAction::Menu, QPoint(10, 10));
    ASSERT_NE(testing::open_menu(panel.view()), nullptr);
    std::vector<std::string> ids;
    for (QAction* a : testing::open_menu(panel.view())->actions()) {
      const std::string id = a->objectName().toStdString();
      // Keeps the entries of the host and the session and passes over the terminal's own, which
      // this test doesn't list.
      if (id.starts_with("terminal-menu-copy-") || id.ends_with("-sftp") || id.ends_with("reconnect") ||
          id.ends_with("disconnect")) {
        ids.push_back(id);
        EXPECT_FALSE(a->icon().isNull()) << id;
      }
    }
    EXPECT_EQ(ids, c.view_menu) << c.address;
    // Closed before the panel leaves scope and the next case opens its own menu.
    testing::open_menu(panel.view())->close();
  }
}

TEST(TerminalPanel, DisconnectIsOffOnceTheSessionEnded) {
  i18n::set_locale("en");
  TerminalPanel panel(3, RemoteHost{5, "db", "db.lan", shared::HostProtocol::Ssh, std::nullopt, 0, 0, false}, shell(),
                      std::nullopt, nullptr);
  panel.resize(600, 300);
  panel.show();
  ASSERT_TRUE(running(panel.view()));
  ASSERT_TRUE(panel.view().send_text_to_terminal("exit", true, false));
  // The menu is opened only after the status has dropped to 0, because its entries are built from
  // the state at that time.
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.status() == 0; }, 10000));
  panel.view().show_terminal_menu(settings::ClickAction::Menu, QPoint(10, 10));
  auto* menu = testing::open_menu(panel.view());
  ASSERT_NE(menu, nullptr);
  // Reconnect has to stay enabled where disconnect is off, as it is the way back from an ended
  // session.
  EXPECT_FALSE(menu->findChild<QAction*>("terminal-menu-disconnect")->isEnabled());
  EXPECT_TRUE(menu->findChild<QAction*>("terminal-menu-reconnect")->isEnabled());
  // Without a workspace the copy entries copy from the tab's own copy of the host.
  menu->findChild<QAction*>("terminal-menu-copy-host-name")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "db.lan");
  menu->close();
}

// The terminal's own entries sit in one column with the host's and the session's: each
// carries its icon, before and during a recording alike.
TEST(TerminalPanel, EveryEntryOfTheContextMenuCarriesAnIcon) {
  i18n::set_locale("en");
  TerminalPanel panel(4, RemoteHost{5, "db", "db.lan", shared::HostProtocol::Ssh, std::nullopt, 0, 0, false}, shell(),
                      std::nullopt, nullptr);
  panel.resize(600, 300);
  panel.show();
  ASSERT_TRUE(running(panel.view()));
  // Opens a new menu on each call, so the second call sees the entries as they are during a
  // recording. It returns the ids of the entries without an icon, which makes a failure name them.
  auto entries_without_icon = [&] {
    panel.view().show_terminal_menu(settings::ClickAction::Menu, QPoint(10, 10));
    QMenu* menu = testing::open_menu(panel.view());
    std::vector<std::string> bare;
    // A menu that didn't open must not pass as one without faults, so it yields an entry of its
    // own and the comparison with an empty list fails.
    if (!menu) return std::vector<std::string>{"no menu"};
    // Separators and checkable entries are exempt from the rule.
    for (QAction* a : menu->actions())
      if (!a->isSeparator() && !a->isCheckable() && a->icon().isNull()) bare.push_back(a->objectName().toStdString());
    menu->close();
    return bare;
  };
  EXPECT_EQ(entries_without_icon(), std::vector<std::string>{});
  // What is recorded doesn't matter here, only that a recording runs while the menu is built, so
  // the output goes to /dev/null.
  base::UniqueFd sink(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(panel.view().engine().start_recording("/dev/null", std::move(sink)));
  EXPECT_EQ(entries_without_icon(), std::vector<std::string>{});
  panel.view().engine().stop_recording();
}

// What the box says; its clicks reach the workspace in workspace_tool_panels_test.
TEST(Broadcast, TheCheckboxNamesItsTab) {
  i18n::set_locale("en");
  QWidget workspace;
  // The second field sets the check mark and the third says whether the box can be used, as the
  // boxes for web-2 and db show.
  BroadcastMark mark{&workspace, false, true};
  auto* box = broadcast_checkbox(mark, {app::TabKind::LocalTerminal, 3}, "web-1", &workspace);
  EXPECT_EQ(box->objectName(), "broadcast-local-3");
  EXPECT_EQ(box->toolTip().toStdString(), "Include “web-1” in input broadcast");
  EXPECT_TRUE(box->isEnabled());
  EXPECT_FALSE(box->isChecked());
  EXPECT_TRUE(
      broadcast_checkbox({&workspace, true, true}, {app::TabKind::LocalTerminal, 4}, "web-2", &workspace)->isChecked());

  // The id names the kind of tab as well as its number, so a local and a remote tab with the same
  // number don't clash.
  auto* off = broadcast_checkbox({&workspace, false, false}, {app::TabKind::RemoteTerminal, 5}, "db", &workspace);
  EXPECT_EQ(off->objectName(), "broadcast-remote-5");
  EXPECT_FALSE(off->isEnabled());
  EXPECT_EQ(off->toolTip().toStdString(), "Connect this terminal to include it in input broadcast");
  // A name the remote side set is shown as it stands, never as markup.
  auto* marked = broadcast_checkbox(mark, {app::TabKind::RemoteTerminal, 6}, "<b>x</b>", &workspace);
  // Markup characters in the name are escaped, and the qt tag makes Qt read the text as rich text,
  // so the user sees <b>x</b> letter for letter. The plain name web-1 above gets no such wrapping.
  EXPECT_EQ(marked->toolTip().toStdString(), "<qt>Include “&lt;b&gt;x&lt;/b&gt;” in input broadcast</qt>");
}

}  // namespace
}  // namespace korvane::terminal
