// The workspace build on real files: a database it cannot use is left as it is and said
// so; a fresh folder gets a local shell; a saved host opens as an SSH tab on loopback.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/workspace_build.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <fstream>

#include "app/actions/action.h"
#include "app/startup/data_dir.h"
#include "base/atomic_file.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "testsupport/process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/dock/dock_area.h"
#include "workspace/quick_shell_sshd.h"
#include "workspace/workspace.h"

namespace korvane::workspace {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Built {
  QWidget window;
  Workspace* workspace = nullptr;
};

std::unique_ptr<Built> build_in(const fs::path& data, bool local_shell = true) {
  testsupport::ScopedEnv env("KORVANE_DATA_DIR", data.string());
  // A plain shell rather than the user's own, whose start-up files may be slow; the
  // blanks around it are trimmed away.
  if (!fs::exists(data / "settings.json")) {
    fs::create_directories(data);
    std::ofstream(data / "settings.json") << R"({"local_terminal": {"shell": "  /bin/sh  ", "keep_output": true}})";
  }
  auto loaded = startup::load_startup_settings();
  auto built = std::make_unique<Built>();
  built->window.resize(900, 600);
  BuildInputs inputs{data, loaded.store, nullptr, loaded.problem, {}, local_shell};
  built->workspace = build_workspace(std::move(inputs), &built->window);
  built->workspace->resize(900, 600);
  built->window.show();
  QApplication::processEvents();
  return built;
}

// The notices of the hosts data; a machine without a keyring adds its own notice.
std::vector<QString> notices(QWidget& window) {
  std::vector<QString> out;
  for (auto* toast : shared::notification_area(&window)->toasts())
    if (toast->notification().id == std::optional<std::string>("database-unavailable"))
      out.push_back(toast->notification().message);
  return out;
}

std::string text_of(terminal::TerminalView& view) {
  auto content = view.engine().visible_content();
  std::string out;
  for (auto& cell : content.cells) out += cell.text.empty() ? " " : cell.text;
  return out;
}

TEST(WorkspaceBuild, ADatabaseItCannotUseIsLeftAloneAndSaidSo) {
  i18n::set_locale("en");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string expected_error;
  };
  const Case cases[] = {
      {"newer",
       [](const fs::path& db) {
         auto r = testsupport::run({"sqlite3", db.string(), "CREATE TABLE t(x); PRAGMA user_version = 99;"}, 10s);
         ASSERT_EQ(r.exit_code, 0) << r.output;
       },
       "The database is from a newer version of Korvane (schema version 99; this version supports up to 35). "
       "Install the latest version."},
      {"garbage", [](const fs::path& db) { std::ofstream(db, std::ios::binary) << std::string(4096, '\x5a'); }, ""},
  };
  for (const auto& c : cases) {
    testsupport::TempDir data("korvane-build");
    const fs::path db = data.path() / "korvane.db";
    c.make(db);
    const auto before = base::read_file(db);
    ASSERT_TRUE(before) << c.name;
    auto built = build_in(data.path(), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices(built->window).empty(); }, 3000)) << c.name;
    const std::string notice = notices(built->window).front().toStdString();
    EXPECT_TRUE(notice.starts_with("Couldn’t open the local database, so changes last only until Korvane quits: "))
        << notice;
    if (!c.expected_error.empty()) {
      EXPECT_TRUE(notice.ends_with(c.expected_error)) << notice;
    }
    EXPECT_FALSE(built->workspace->hosts()->data().db) << "the run is on the in-memory store";
    built.reset();
    EXPECT_EQ(base::read_file(db).value_or("<unreadable>"), *before) << c.name << ": the file is untouched";
    for (const char* side : {"korvane.db-wal", "korvane.db-journal"})
      EXPECT_FALSE(fs::exists(data.path() / side) && fs::file_size(data.path() / side) > 0) << c.name << side;
  }
}

TEST(WorkspaceBuild, AFreshFolderOpensALocalShellAndKeepsNoSubfolders) {
  i18n::set_locale("en");
  testsupport::TempDir root("korvane-build");
  const fs::path data = root.path() / "fresh";
  ::setenv("PS1", "$ ", 1);
  auto built = build_in(data);
  EXPECT_TRUE(fs::is_regular_file(data / "korvane.db"));
  EXPECT_FALSE(fs::exists(data / "keys"));
  EXPECT_FALSE(fs::exists(data / "terminal-output"));
  EXPECT_TRUE(notices(built->window).empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return built->workspace->local_terminal_panel(1) != nullptr; }, 3000));
  auto& view = built->workspace->local_terminal_panel(1)->view();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }, 10000));
  ASSERT_TRUE(view.send_text_to_terminal("echo local-$((40+2))", true, false));
  EXPECT_TRUE(QTest::qWaitFor([&] { return text_of(view).find("local-42") != std::string::npos; }, 10000))
      << text_of(view);

  // New Terminal opens a second shell as the active tab.
  ui::dispatch_action(built->workspace, ui::ActionValue(app::make_action(app::ActionId::NewLocalTerminal)));
  ASSERT_NE(built->workspace->local_terminal_panel(2), nullptr);
  EXPECT_EQ(built->workspace->dock()->groups().front()->currentWidget(), built->workspace->local_terminal_panel(2));
  // Closing it through its action takes the tab away.
  ui::dispatch_action(built->workspace,
                      ui::ActionValue(app::make_action(app::ActionId::CloseLocalTerminal, app::RecordId{2})));
  EXPECT_EQ(built->workspace->local_terminal_panel(2), nullptr);
  EXPECT_EQ(built->workspace->dock()->panels().size(), 1u);
}

TEST(WorkspaceBuild, ASavedHostOpensAsAnSshTab) {
  i18n::set_locale("en");
  testsupport::SshdServer server(quick_shell());
  testsupport::TempDir data("korvane-build");
  testsupport::TempDir home("korvane-home");
  fs::create_directories(home.path() / ".ssh");
  fs::copy_file(server.client_key(), home.path() / ".ssh" / "id_ed25519");
  fs::permissions(home.path() / ".ssh" / "id_ed25519", fs::perms::owner_read | fs::perms::owner_write);
  std::ofstream(data.path() / "known_hosts") << "[127.0.0.1]:" << server.port() << " " << server.host_public_key();
  hosts::Id id = 0;
  {
    auto started = hosts::start_host_data(data.path());
    ASSERT_FALSE(started.problem);
    auto draft = hosts::new_host_draft("127.0.0.1", server.port(), server.user(), true, std::nullopt);
    draft.name = "loopback";
    auto added = hosts::add_host(started.data, std::move(draft));
    ASSERT_TRUE(added);
    for (const auto& e : started.data.events)
      if (auto* n = std::get_if<hosts::NotSavedNotice>(&e)) ADD_FAILURE() << n->error;
    id = *added;
  }
  testsupport::ScopedEnv no_agent("SSH_AUTH_SOCK", (data.path() / "no-agent").string());
  testsupport::ScopedEnv env_home("HOME", home.path().string());
  auto built = build_in(data.path(), false);
  ASSERT_EQ(built->workspace->hosts()->data().hosts.size(), 1u);
  ui::dispatch_action(built->workspace, ui::ActionValue(app::make_action(app::ActionId::ConnectHost, app::RecordId{static_cast<std::uint64_t>(id)})));
  auto* panel = built->workspace->terminal_panel(1);
  ASSERT_NE(panel, nullptr);
  auto& view = panel->view();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }, 30000))
      << text_of(view) << server.log();
  // sshd runs even a forced command through the user's login shell, whose start-up files
  // may take long on a developer's machine.
  ASSERT_TRUE(QTest::qWaitFor([&] { return text_of(view).find("# ") != std::string::npos ||
                                          text_of(view).find("$ ") != std::string::npos; }, 150000))
      << text_of(view);
  view.engine().write_input(std::string("echo remote-$((40+2))\r"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return text_of(view).find("remote-42") != std::string::npos; }, 20000))
      << text_of(view) << int(view.engine().lifecycle().state) << server.log();
  // An unknown host opens nothing.
  ui::dispatch_action(built->workspace, ui::ActionValue(app::make_action(app::ActionId::ConnectHost, app::RecordId{999})));
  EXPECT_EQ(built->workspace->dock()->panels().size(), 1u);
}

}  // namespace
}  // namespace korvane::workspace
