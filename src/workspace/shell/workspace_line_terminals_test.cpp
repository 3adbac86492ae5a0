// Saved telnet and serial hosts open their tabs through the workspace: a telnet host
// served by inetutils telnetd on loopback, and a serial host on one end of a socat pty
// pair whose other end runs a small device script.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/assembly/program_wiring.h"
#include "workspace/shell/workspace_build.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <fstream>

#include "app/actions/action.h"
#include "app/startup/data_dir.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "serial/testing/pty_pair.h"
#include "telnet/testing/telnet_servers.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {
namespace {
namespace fs = std::filesystem;

std::string text_of(terminal::TerminalView& view) {
  auto content = view.engine().visible_content();
  std::string out;
  for (auto& cell : content.cells) out += cell.text.empty() ? " " : cell.text;
  return out;
}

hosts::Id saved(const fs::path& data, hosts::HostInput draft) {
  auto started = hosts::start_host_data(data);
  EXPECT_FALSE(started.problem);
  auto added = hosts::add_host(started.data, std::move(draft));
  EXPECT_TRUE(added);
  return added ? *added : 0;
}

TEST(WorkspaceLineTerminals, SavedTelnetAndSerialHostsOpenTheirTabs) {
  i18n::set_locale("en");
  telnet::testing::ScriptServer telnetd(telnet::testing::ScriptServer::Kind::Telnetd,
                                        "echo telnet-ready; while read -r l; do echo \"telnet got $l\"; done\n");
  serial::testing::PtyPair line("echo device-ready; while read -r l; do echo \"device got $l\"; done\n");
  testsupport::TempDir data("korvane-lines");
  fs::create_directories(data.path());
  std::ofstream(data.path() / "settings.json") << R"({"local_terminal": {"shell": "/bin/sh"}})";

  hosts::HostInput telnet_host = hosts::new_telnet_draft();
  telnet_host.name = "router";
  telnet_host.address = "127.0.0.1";
  telnet_host.port = telnetd.port();
  telnet_host.no_password = true;
  const hosts::Id telnet_id = saved(data.path(), std::move(telnet_host));
  hosts::HostInput serial_host = hosts::new_serial_draft();
  serial_host.name = "console";
  serial_host.address = line.port();
  const hosts::Id serial_id = saved(data.path(), std::move(serial_host));

  testsupport::ScopedEnv env("KORVANE_DATA_DIR", data.path().string());
  auto loaded = startup::load_startup_settings();
  QWidget window;
  window.resize(900, 600);
  Workspace* workspace = build_workspace(BuildInputs{data.path(), loaded.store, nullptr, loaded.problem, {}, false},
                                         program_wiring(), &window);
  workspace->resize(900, 600);
  window.show();
  QApplication::processEvents();

  struct Case {
    const char* name;
    hosts::Id id;
    const char* ready;
    const char* answer;
  };
  const Case cases[] = {{"telnet", telnet_id, "telnet-ready", "telnet got ping"},
                        {"serial", serial_id, "device-ready", "device got ping"}};
  std::uint64_t tab = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::dispatch_action(workspace, ui::ActionValue(app::make_action(app::ActionId::ConnectHost,
                                                                    app::RecordId{static_cast<std::uint64_t>(c.id)})));
    auto* panel = workspace->terminal_panel(++tab);
    ASSERT_NE(panel, nullptr);
    auto& view = panel->view();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }, 20000))
        << view.engine().lifecycle().reason;
    ASSERT_TRUE(QTest::qWaitFor([&] { return text_of(view).find(c.ready) != std::string::npos; }, 20000))
        << text_of(view) << " state " << int(view.engine().lifecycle().state) << " "
        << view.engine().lifecycle().reason;
    view.engine().write_input(std::string("ping\r"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return text_of(view).find(c.answer) != std::string::npos; }, 20000))
        << text_of(view);
  }
}

}  // namespace
}  // namespace korvane::workspace
