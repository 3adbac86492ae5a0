// Saved telnet and serial hosts open their tabs through the workspace: a telnet host
// served by inetutils telnetd on loopback, and a serial host on one end of a socat pty
// pair whose other end runs a small device script; an SSH host changed to telnet while its tab
// is open reconnects as telnet, and the tab goes by telnet (and its new name) from then on.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/assembly/program_wiring.h"
#include "workspace/shell/workspace_build.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/actions/action.h"
#include "app/startup/data_dir.h"
#include "hosts/data/store_ops.h"
#include "host_store/store.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "serial/testing/pty_pair.h"
#include "telnet/testing/telnet_servers.h"
#include "testsupport/ports.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {
namespace {
namespace fs = std::filesystem;

// The visible cells are joined into one string with no line breaks. A cell with no text counts as
// a space, so a phrase such as "telnet got ping" can still be found when a gap on the screen is an
// empty cell.
std::string text_of(terminal::TerminalView& view) {
  auto content = view.engine().visible_content();
  std::string out;
  for (auto& cell : content.cells) out += cell.text.empty() ? " " : cell.text;
  return out;
}

// Writes one host through host data of its own, which is gone again when the function returns;
// both tests do this before they build the workspace over the same folder. A failure is recorded
// with EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value, and
// the id is then 0.
hosts::Id saved(const fs::path& data, hosts::HostInput draft) {
  auto started = hosts::start_host_data(data);
  EXPECT_FALSE(started.problem);
  auto added = hosts::add_host(started.data, std::move(draft));
  EXPECT_TRUE(added);
  return added ? *added : 0;
}

// The program's workspace over the data folder, shown in `window` at 900 x 600.
Workspace* shown_workspace(const fs::path& data, QWidget& window) {
  // This call takes no folder, so `data` does not reach it; both tests set KORVANE_DATA_DIR to the
  // same path before they call this function.
  auto loaded = startup::load_startup_settings();
  window.resize(900, 600);
  Workspace* workspace =
      build_workspace(BuildInputs{data, loaded.store, nullptr, loaded.problem, {}, false}, program_wiring(), &window);
  // The workspace gets the window's size explicitly, before the window is shown.
  workspace->resize(900, 600);
  window.show();
  return workspace;
}

TEST(WorkspaceLineTerminals, SavedTelnetAndSerialHostsOpenTheirTabs) {
  i18n::set_locale("en");
  // The script prints its ready line once and then answers line by line, so the first text proves
  // output from the host and the second proves that input reaches it.
  telnet::testing::ScriptServer telnetd(telnet::testing::ScriptServer::Kind::Telnetd,
                                        "echo telnet-ready; while read -r l; do echo \"telnet got $l\"; done\n");
  serial::testing::PtyPair line("echo device-ready; while read -r l; do echo \"device got $l\"; done\n");
  testsupport::TempDir data("korvane-lines");
  fs::create_directories(data.path());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the settings are loaded.
  std::ofstream(data.path() / "settings.json") << R"({"local_terminal": {"shell": "/bin/sh"}})";

  hosts::HostInput telnet_host = hosts::new_telnet_draft();
  telnet_host.name = "router";
  telnet_host.address = "127.0.0.1";
  telnet_host.port = telnetd.port();
  telnet_host.no_password = true;
  const hosts::Id telnet_id = saved(data.path(), std::move(telnet_host));
  hosts::HostInput serial_host = hosts::new_serial_draft();
  serial_host.name = "console";
  // A serial host keeps its port in the address field, so no port number is set here.
  serial_host.address = line.port();
  const hosts::Id serial_id = saved(data.path(), std::move(serial_host));

  // Locals are destroyed in reverse order: the window goes first, while the variable, the data
  // folder and both line ends still exist.
  testsupport::ScopedEnv env("KORVANE_DATA_DIR", data.path().string());
  QWidget window;
  Workspace* workspace = shown_workspace(data.path(), window);
  QApplication::processEvents();

  struct Case {
    const char* name;
    hosts::Id id;
    const char* ready;
    const char* answer;
  };
  const Case cases[] = {{"telnet", telnet_id, "telnet-ready", "telnet got ping"},
                        {"serial", serial_id, "device-ready", "device got ping"}};
  // Tabs are looked up by number, counting from 1 in the order they are opened: telnet is tab 1
  // and serial is tab 2. A tab opened at startup would shift these numbers.
  std::uint64_t tab = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::dispatch_action(workspace, ui::ActionValue(app::make_action(app::ActionId::ConnectHost,
                                                                    app::RecordId{static_cast<std::uint64_t>(c.id)})));
    // There is no wait here: the panel has to exist by the time the dispatch returns, even though
    // the connection is still to come.
    auto* panel = workspace->terminal_panel(++tab);
    ASSERT_NE(panel, nullptr);
    auto& view = panel->view();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }, 20000))
        << view.engine().lifecycle().reason;
    // Running does not mean that the script has printed yet, so its text gets a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return text_of(view).find(c.ready) != std::string::npos; }, 20000))
        << text_of(view) << " state " << int(view.engine().lifecycle().state) << " "
        << view.engine().lifecycle().reason;
    // Enter is sent as a carriage return. The terminal may echo "ping" itself, but the awaited
    // answer also holds "got", which only the script adds.
    view.engine().write_input(std::string("ping\r"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return text_of(view).find(c.answer) != std::string::npos; }, 20000))
        << text_of(view);
  }
}

// The entries of the tab's menu, opened as a right click on its title opens it.
std::vector<std::string> tab_menu_of(QWidget& window, std::uint64_t tab) {
  // For tab 1 this looks up "terminal-tab-1".
  auto* title = ui::find_element<QWidget>(&window, "terminal-tab-" + std::to_string(tab));
  EXPECT_NE(title, nullptr);
  if (!title) return {};
  const QPoint at(title->width() / 2, title->height() / 2);
  QContextMenuEvent right_click(QContextMenuEvent::Mouse, at, title->mapToGlobal(at));
  QApplication::sendEvent(title, &right_click);
  QMenu* menu = nullptr;
  // A popup menu is a top-level window of its own, so it is searched for among the application's
  // windows and not below `window`. Only a visible one counts, which passes over a hidden menu
  // left from an earlier call.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible() && m->objectName() == "tab-menu") menu = m;
    return menu != nullptr;
  }));
  std::vector<std::string> ids;
  if (!menu) return ids;
  // Entries are known by object name, not by their translated text, and are read before the menu
  // closes.
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) ids.push_back(a->objectName().toStdString());
  // An open popup would take the mouse input meant for the reconnect button later on.
  menu->close();
  return ids;
}

bool has(const std::vector<std::string>& ids, std::string_view id) {
  return std::ranges::find(ids, id) != ids.end();
}

TEST(WorkspaceLineTerminals, AHostChangedToTelnetReconnectsItsTabAsTelnet) {
  i18n::set_locale("en");
  telnet::testing::ScriptServer telnetd(telnet::testing::ScriptServer::Kind::Telnetd,
                                        "echo telnet-ready; while read -r l; do echo \"telnet got $l\"; done\n");
  testsupport::TempDir data("korvane-protocol-change");
  fs::create_directories(data.path());
  std::ofstream(data.path() / "settings.json") << R"({"local_terminal": {"shell": "/bin/sh"}})";
  // Nothing listens on the SSH host's port: its tab ends at once, to be reconnected.
  auto ssh_host = hosts::new_host_draft("127.0.0.1", testsupport::free_loopback_port(), "me", true, std::nullopt);
  ssh_host.name = "router";
  const hosts::Id id = saved(data.path(), std::move(ssh_host));

  testsupport::ScopedEnv env("KORVANE_DATA_DIR", data.path().string());
  QWidget window;
  Workspace* workspace = shown_workspace(data.path(), window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ui::dispatch_action(workspace, ui::ActionValue(app::make_action(app::ActionId::ConnectHost,
                                                                  app::RecordId{static_cast<std::uint64_t>(id)})));
  auto* panel = workspace->terminal_panel(1);
  ASSERT_NE(panel, nullptr);
  auto& view = panel->view();
  // True for whatever state is neither Starting nor Running, so the test does not depend on how
  // the failed connection is classed.
  const auto ended = [&] {
    const auto state = view.engine().lifecycle().state;
    return state != terminal::LifecycleState::Starting && state != terminal::LifecycleState::Running;
  };
  ASSERT_TRUE(QTest::qWaitFor(ended, 20000)) << int(view.engine().lifecycle().state);
  // Taken while the host is still SSH; the same two entries are checked the other way round after
  // the reconnect.
  const auto before = tab_menu_of(window, 1);
  EXPECT_TRUE(has(before, "terminal-tab-open-sftp"));
  EXPECT_FALSE(has(before, "terminal-tab-send-break"));
  EXPECT_EQ(view.accessibleName().toStdString(), "Terminal on router");

  // Renamed too: the terminal's readable name follows the record the reconnect brings.
  hosts::HostInput telnet_host = hosts::new_telnet_draft();
  telnet_host.name = "edge router";
  telnet_host.address = "127.0.0.1";
  telnet_host.port = telnetd.port();
  telnet_host.no_password = true;
  // The change goes through the running workspace's own host data, not through saved(), and keeps
  // the same id, so the open tab still refers to this record. The draft is moved from and must not
  // be used afterwards.
  ASSERT_TRUE(
      workspace->hosts()->update([&](hosts::HostData& d) { return hosts::save_host(d, id, std::move(telnet_host)); }));
  auto* reconnect = ui::find_element<QAbstractButton>(&window, "reconnect-1");
  ASSERT_NE(reconnect, nullptr);
  QTest::mouseClick(reconnect, Qt::LeftButton);
  // `view` was taken before the reconnect, so this also requires the tab to keep its terminal view
  // and not replace it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return text_of(view).find("telnet-ready") != std::string::npos; }, 20000))
      << text_of(view) << " " << view.engine().lifecycle().reason;

  const auto after = tab_menu_of(window, 1);
  EXPECT_TRUE(has(after, "terminal-tab-send-break")) << "a telnet line takes a break";
  EXPECT_FALSE(has(after, "terminal-tab-open-sftp"));
  auto* mark = ui::find_element<QWidget>(&window, "terminal-tab-os-1");
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(mark->accessibleName().startsWith("Telnet")) << mark->accessibleName().toStdString();
  EXPECT_EQ(view.accessibleName().toStdString(), "Terminal on edge router");
}

}  // namespace
}  // namespace korvane::workspace
