// Editor tabs in the workspace against a loopback sshd: one tab per file of a host, the
// closing paths that ask before they drop changes, ctrl-s for the tab that holds the
// focus, and an explorer that goes taking its unchanged editors with it, asking first
// about changed ones.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <mutex>

#include "analytics/model.h"
#include "analytics/sender.h"
#include "analytics/testing/usage_client_override.h"
#include "app/actions/action.h"
#include "assistant/qt/panel.h"
#include "editor/editor_panel.h"
#include "explorer/qt/file_pane.h"
#include "explorer/qt/transfers.h"
#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "settings/store.h"
#include "shared/button.h"
#include "shared/code_editor.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/testing/footer_keys.h"
#include "shared/testing/widget_testing.h"
#include "ssh/testing/peer_fixture.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/tool_panels.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/handlers/confirmations.h"
#include "workspace/services/usage_events.h"
#include "workspace/shell/testing/quick_shell_sshd.h"
#include "workspace/shell/editor_tabs.h"
#include "workspace/tabs/explorer_tab.h"

namespace korvane::workspace {
namespace {
using shared::testing::shown_dialog;
namespace fs = std::filesystem;

class EditorTabs : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    fs::create_directories(home_.path() / ".ssh");
    folder_ = fs::canonical(server_.dir()) / "shared";
    fs::create_directories(folder_);
    std::ofstream(folder_ / "notes.txt") << "n\n";
    auto started = hosts::start_host_data(data_.path());
    ASSERT_FALSE(started.problem);
    auto draft = hosts::new_host_draft("127.0.0.1", server_.port(), server_.user(), false, std::nullopt);
    draft.name = "loopback";
    auto added = hosts::add_host(started.data, std::move(draft));
    ASSERT_TRUE(added);
    host_ = *added;
  }

  // An SFTP tab of the host, connected, its remote pane in the shared folder.
  std::uint64_t open_explorer(Workspace* w) {
    ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::OpenExplorer,
                                                            app::RecordId{static_cast<std::uint64_t>(host_)})));
    const std::uint64_t id = w->explorers().panels().rbegin()->first;
    auto* tab = dynamic_cast<ExplorerTab*>(w->explorers().panel(id));
    // The host key and the password are asked once; a second tab of the host reuses them.
    const auto connected = [&] { return tab->connection_state() == ExplorerConnection::Connected; };
    for (const char* question : {"host-key-unknown-dialog", "ssh-auth-dialog"}) {
      shared::Dialog* ask = nullptr;
      (void)QTest::qWaitFor([&] { return connected() || (ask = shown_dialog(question, 0)); }, 30000);
      if (!ask) continue;
      if (auto* input = ui::find_element<shared::TextInput>(ask, "ssh-auth-input-0")) input->setText("pw");
      ask->confirm();
    }
    EXPECT_TRUE(QTest::qWaitFor(connected, 30000));
    return id;
  }
  void edit(Workspace* w, std::uint64_t explorer, const std::string& name) {
    app::ExplorerCommand c;
    c.kind = app::ExplorerCommandKind::Edit;
    c.path = (folder_ / name).string();
    w->explorers().handle({explorer, c, std::nullopt});
  }

  testsupport::SshdServer server_{password_only()};
  testsupport::TempDir data_{"korvane-editor-tabs"};
  testsupport::TempDir home_{"korvane-home"};
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
  fs::path folder_;
  hosts::Id host_ = 0;
};

// The file opens in one tab, a second Edit of it (from another SFTP tab of the host too)
// brings that tab forward; closing it with changes asks, whichever way it is closed, and
// Discard leaves the file as it was.
TEST_F(EditorTabs, OneTabPerFileAndChangesAreNeverDroppedUnasked) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1200, 760});
  Workspace* w = built->workspace;
  const std::uint64_t first = open_explorer(w);
  edit(w, first, "notes.txt");
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->dock_tabs().panels().editors().size() == 1; }, 15000));
  const std::uint64_t key = w->dock_tabs().panels().editors().begin()->first;
  editor::EditorPanel* editor = editor_panel(*w, key);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->path_text().toStdString(), "loopback:" + (folder_ / "notes.txt").string());
  EXPECT_EQ(w->active_tab(), (app::TabRef{app::TabKind::Editor, key}));

  const std::uint64_t second = open_explorer(w);
  edit(w, second, "notes.txt");
  QTest::qWait(500);  // a while in which a second editor, were one opened, would come
  EXPECT_EQ(w->dock_tabs().panels().editors().size(), 1u);
  EXPECT_EQ(w->active_tab(), (app::TabRef{app::TabKind::Editor, key}));

  editor->text_view()->insertPlainText("typed ");
  ASSERT_TRUE(editor->modified());
  for (app::ActionId close : {app::ActionId::CloseActiveTab, app::ActionId::CloseEditor}) {
    SCOPED_TRACE(app::full_name(close));
    ui::dispatch_action(w, close == app::ActionId::CloseEditor
                               ? ui::ActionValue(app::make_action(close, app::RecordId{key}))
                               : ui::ActionValue(app::make_action(close)));
    shared::Dialog* ask = shown_dialog("editor-close-dialog", 5000);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->windowTitle(), QString::fromUtf8("Save changes to \u201Cnotes.txt\u201D?"));
    ask->cancel();
    EXPECT_EQ(w->dock_tabs().panels().editors().size(), 1u);
  }
  // Quitting names what it would lose, whatever the quit setting says.
  EXPECT_EQ(unsaved_files_everywhere(*w), std::vector<std::string>{"notes.txt"});
  ASSERT_TRUE(confirm_quit(*w));
  shared::Dialog* quit = shown_dialog("quit-dialog", 5000);
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(quit->windowTitle(), "Quit Korvane?");
  quit->cancel();
  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::CloseEditor, app::RecordId{key})));
  shared::Dialog* ask = shown_dialog("editor-close-dialog", 5000);
  ASSERT_NE(ask, nullptr);
  std::vector<std::pair<int, std::string>> order;
  for (const char* id : {"editor-close-discard", "editor-close-cancel", "editor-close-save"})
    order.emplace_back(ui::find_element<QWidget>(ask, id)->x(), id);
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<std::pair<int, std::string>>{{order[0].first, "editor-close-cancel"},
                                                             {order[1].first, "editor-close-discard"},
                                                             {order[2].first, "editor-close-save"}}))
      << "Cancel, Discard, Save";
  ASSERT_TRUE(QTest::qWaitForWindowActive(ask));
  const auto walk = shared::testing::walk_footer(ask);
  EXPECT_EQ(walk.tab, walk.drawn) << "the keys walk the footer as drawn";
  EXPECT_EQ(walk.back, walk.drawn);
  ui::find_element<QAbstractButton>(ask, "editor-close-discard")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->dock_tabs().panels().editors().empty(); }, 5000));
  EXPECT_EQ(ssh::testing::read_text(folder_ / "notes.txt"), "n\n");
  EXPECT_TRUE(unsaved_files_everywhere(*w).empty());
}

// The analytics service as the program's analytics thread reaches it; the counts are read
// from the state file that thread keeps.
struct QuietService final : analytics::UsageClient {
  analytics::SendOutcome send_usage_event(std::string_view, std::string_view) override {
    return analytics::SendOutcome::Sent;
  }
};

// A terminal's and an SFTP tab's connections count their features, once per connection;
// so do a remote file opened in the editor, a command run from the history tool and a
// message to the assistant.
TEST_F(EditorTabs, ConnectionsAndWhatIsDoneOnThemCountTheirUsage) {
  analytics::testing::set_usage_client_override(std::make_shared<QuietService>());
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1200, 760});
  Workspace* w = built->workspace;
  ASSERT_TRUE(w->usage_events() && w->usage_events()->sending());
  const auto count_of = [&](const char* name) -> std::uint64_t {
    auto s = analytics::load_analytics_state(data_.path() / "analytics.json");
    if (!s.counting || !s.counting->counts.contains(name)) return 0;
    return s.counting->counts.at(name);
  };

  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ConnectHost,
                                                          app::RecordId{static_cast<std::uint64_t>(host_)})));
  const auto counted = [&] { return count_of("ssh") == 1; };
  for (const char* question : {"host-key-unknown-dialog", "ssh-auth-dialog"}) {
    shared::Dialog* ask = nullptr;
    (void)QTest::qWaitFor([&] { return counted() || (ask = shown_dialog(question, 0)); }, 30000);
    if (!ask) continue;
    if (auto* input = ui::find_element<shared::TextInput>(ask, "ssh-auth-input-0")) input->setText("pw");
    ask->confirm();
  }
  ASSERT_TRUE(QTest::qWaitFor(counted, 30000));
  for (const char* none : {"ssh_jump", "ssh_proxy", "ssh_credential", "ssh_no_password", "ssh_temporary", "sftp"})
    EXPECT_EQ(count_of(none), 0u) << none;

  const std::uint64_t explorer = open_explorer(w);
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_of("sftp") == 1; }, 5000));
  edit(w, explorer, "notes.txt");
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_of("editor_remote") == 1; }, 15000));
  EXPECT_EQ(count_of("editor_local"), 0u);
  // Renaming the connected tab is a change of the tab, not a new connection.
  dynamic_cast<ExplorerTab*>(w->explorers().panel(explorer))->view().set_custom_title(QString("renamed"));

  // The terminal's tool sidebar: a history command, then a question to the assistant.
  ASSERT_EQ(w->dock_tabs().terminals().remotes().size(), 1u);
  w->dock_tabs().activate({app::TabKind::RemoteTerminal, w->dock_tabs().terminals().remotes().begin()->first});
  w->chrome().toggle_tool(settings::SidebarTool::History);
  ui::dispatch_action(
      w, ui::ActionValue(app::make_action(app::ActionId::EnterCommand, app::CommandToEnter{"true", true})));
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_of("command_history") == 1; }, 5000));
  EXPECT_EQ(count_of("command_snippet"), 0u);
  settings::update_settings(*w->settings(), [](settings::AppSettings& s) { s.assistant.enabled = true; });
  w->chrome().toggle_tool(settings::SidebarTool::Assistant);
  auto* assistant = dynamic_cast<assistant::qt::AssistantPanel*>(
      tool_panel_of(*w->chrome().tool_sidebar(), settings::SidebarTool::Assistant));
  ASSERT_NE(assistant, nullptr);
  ASSERT_TRUE(assistant->send_message("why is the disk full?"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_of("assistant_message") == 1; }, 5000));
  EXPECT_EQ(count_of("ssh"), 1u) << "one connection, counted once";
  EXPECT_EQ(count_of("sftp"), 1u);
}

// An SFTP tab alone (no terminal of the host) that connects puts its host at the front of
// the recent hosts and stores its connection time, which the next start reads back.
TEST_F(EditorTabs, AnSftpTabThatConnectsMarksItsHostConnected) {
  {
    auto built = build_test_workspace(data_.path(), std::nullopt, false, {1200, 760});
    Workspace* w = built->workspace;
    ASSERT_TRUE(w->hosts()->data().recent.empty());
    open_explorer(w);
    ASSERT_TRUE(w->dock_tabs().terminals().remotes().empty());
    EXPECT_EQ(w->hosts()->data().recent, std::vector<hosts::Id>{host_});
  }
  auto again = hosts::start_host_data(data_.path());
  ASSERT_FALSE(again.problem);
  EXPECT_EQ(again.data.recent, std::vector<hosts::Id>{host_}) << "the connection time was stored";
}

// ctrl-s reaches the editor whose text holds the focus and saves it; the explorer's pane
// showing the folder lists the file again; closing the explorer closes its editor.
TEST_F(EditorTabs, TheFocusedEditorSavesAndGoesWithItsExplorer) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1200, 760});
  Workspace* w = built->workspace;
  const std::uint64_t id = open_explorer(w);
  edit(w, id, "notes.txt");
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->dock_tabs().panels().editors().size() == 1; }, 15000));
  editor::EditorPanel* editor = editor_panel(*w, w->dock_tabs().panels().editors().begin()->first);
  w->window()->show();
  QApplication::setActiveWindow(w->window());
  editor->focus_text();
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor->text_focused(); }, 5000));
  editor->text_view()->moveCursor(QTextCursor::End);
  editor->text_view()->insertPlainText("more\n");
  ASSERT_TRUE(ui::dispatch_to_focus(ui::ActionValue(
      app::make_action(app::ActionId::EditorShortcut, app::EditorCommandChoice{app::EditorCommand::Save}))));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ssh::testing::read_text(folder_ / "notes.txt") == "n\nmore\n"; }, 15000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->modified(); }, 5000));

  w->explorers().remove_tab(id);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->dock_tabs().panels().editors().empty(); }, 5000));
}

// Closing the SFTP tab names the editor whose changes it would drop, in its own question
// or in the one about unfinished transfers (never both); keeping leaves the tab and the
// changes, agreeing closes the tab and the editor and writes nothing.
TEST_F(EditorTabs, ClosingTheExplorerAsksAboutUnsavedEditorsInOneQuestion) {
  std::ofstream(home_.path() / "notes.txt") << "local";
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1200, 760});
  Workspace* w = built->workspace;
  const std::uint64_t id = open_explorer(w);
  edit(w, id, "notes.txt");
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->dock_tabs().panels().editors().size() == 1; }, 15000));
  const std::uint64_t key = w->dock_tabs().panels().editors().begin()->first;
  editor_panel(*w, key)->text_view()->insertPlainText("typed ");
  const auto close = [&] {
    ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::CloseExplorer, app::RecordId{id})));
  };
  const auto description = [](shared::Dialog* d) {
    auto* label = ui::find_element<QLabel>(d, "dialog-description");
    return label ? label->text().toStdString() : std::string();
  };
  const std::string lost = "Closing the SFTP tab also closes “notes.txt”. Unsaved changes will be lost.";

  close();
  shared::Dialog* ask = shown_dialog("close-sftp-unsaved-dialog", 5000);
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->windowTitle(), "Close the SFTP tab?");
  EXPECT_EQ(description(ask), lost);
  ask->cancel();
  QTest::qWait(50);  // a while in which the tabs, were they closed, would go
  ASSERT_EQ(w->explorers().panels().size(), 1u);
  ASSERT_EQ(w->dock_tabs().panels().editors().size(), 1u);
  EXPECT_TRUE(editor_panel(*w, key)->modified());

  // A download stopped at its conflict question is unfinished: its question carries the
  // editor's sentence.
  auto* tab = dynamic_cast<ExplorerTab*>(w->explorers().panel(id));
  app::ExplorerCommand start;
  start.kind = app::ExplorerCommandKind::StartBatch;
  start.direction = app::TransferDirection::Download;
  start.paths = {(folder_ / "notes.txt").string()};
  start.target = home_.path().string();
  w->explorers().handle({id, start, std::nullopt});
  ASSERT_NE(shown_dialog("transfer-question"), nullptr) << server_.log();
  app::ExplorerCommand stop;
  stop.kind = app::ExplorerCommandKind::Stop;
  w->explorers().handle({id, stop, std::nullopt});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->view().transfers()->batch_in_flight(); }, 15000));
  ASSERT_TRUE(QTest::qWaitFor([] { return shown_dialog("transfer-question", 0) == nullptr; }, 5000));
  ASSERT_TRUE(tab->view().transfers()->has_unfinished());

  close();
  ask = shown_dialog("close-transfer-dialog", 5000);
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(shown_dialog("close-sftp-unsaved-dialog", 0), nullptr);
  EXPECT_EQ(description(ask), lost +
                                  " Progress is kept: choose the same source and destination folder later to "
                                  "resume the download.");
  ask->confirm();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->explorers().panels().empty(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->dock_tabs().panels().editors().empty(); }, 5000));
  EXPECT_EQ(ssh::testing::read_text(folder_ / "notes.txt"), "n\n");
  EXPECT_TRUE(unsaved_files_everywhere(*w).empty());
}

// With no transfers, agreeing to the explorer's own question closes it and its editor.
TEST_F(EditorTabs, AgreeingToDropChangesClosesTheExplorerAndItsEditors) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1200, 760});
  Workspace* w = built->workspace;
  const std::uint64_t id = open_explorer(w);
  edit(w, id, "notes.txt");
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->dock_tabs().panels().editors().size() == 1; }, 15000));
  editor_panel(*w, w->dock_tabs().panels().editors().begin()->first)->text_view()->insertPlainText("typed ");
  w->close_any_tab({app::TabKind::Sftp, id});
  shared::Dialog* ask = shown_dialog("close-sftp-unsaved-dialog", 5000);
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->footer()->confirm_button()->text(), "Discard changes and close");
  ask->confirm();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->explorers().panels().empty(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->dock_tabs().panels().editors().empty(); }, 5000));
  EXPECT_EQ(ssh::testing::read_text(folder_ / "notes.txt"), "n\n");
}

// Closing a terminal whose Files tool has an editor with changes asks first, in the
// terminal's words; keeping leaves all three, agreeing closes the terminal, its Files tool
// and the editor, and writes nothing.
TEST_F(EditorTabs, ClosingATerminalAsksAboutTheUnsavedEditorsOfItsFilesTool) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1200, 760});
  Workspace* w = built->workspace;
  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ConnectHost,
                                                          app::RecordId{static_cast<std::uint64_t>(host_)})));
  const auto terminal = w->active_tab();
  ASSERT_TRUE(terminal && terminal->kind == app::TabKind::RemoteTerminal);
  terminal::TerminalPanel* panel = w->terminal_panel(terminal->id);
  const auto running = [&] { return panel->view().engine().lifecycle().state == terminal::LifecycleState::Running; };
  for (const char* question : {"host-key-unknown-dialog", "ssh-auth-dialog"}) {
    shared::Dialog* ask = nullptr;
    (void)QTest::qWaitFor([&] { return running() || (ask = shown_dialog(question, 0)); }, 30000);
    if (!ask) continue;
    if (auto* input = ui::find_element<shared::TextInput>(ask, "ssh-auth-input-0")) input->setText("pw");
    ask->confirm();
  }
  ASSERT_TRUE(QTest::qWaitFor(running, 30000)) << server_.log();
  ToolTarget target;
  target.kind = ToolTarget::Kind::Terminal;
  target.tab_key = terminal->id;
  target.view = &panel->view();
  target.host_id = host_;
  auto* files = dynamic_cast<ExplorerTab*>(w->files_tool_for(target, true));
  ASSERT_NE(files, nullptr);
  const std::uint64_t id = *w->explorers().of_terminal(*terminal);
  ASSERT_TRUE(QTest::qWaitFor([&] { return files->connection_state() == ExplorerConnection::Connected; }, 30000));
  edit(w, id, "notes.txt");
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->dock_tabs().panels().editors().size() == 1; }, 15000));
  const std::uint64_t key = w->dock_tabs().panels().editors().begin()->first;
  editor_panel(*w, key)->text_view()->insertPlainText("typed ");

  w->close_any_tab(*terminal);
  shared::Dialog* ask = shown_dialog("close-terminal-unsaved-dialog", 5000);
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->windowTitle(), "Close the terminal?");
  auto* label = ui::find_element<QLabel>(ask, "dialog-description");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), "Closing the terminal also closes “notes.txt”. Unsaved changes will be lost.");
  ask->cancel();
  QTest::qWait(50);  // a while in which the tabs, were they closed, would go
  ASSERT_NE(w->terminal_panel(terminal->id), nullptr);
  ASSERT_EQ(w->explorers().of_terminal(*terminal), id);
  ASSERT_EQ(w->dock_tabs().panels().editors().size(), 1u);

  w->close_any_tab(*terminal);
  ask = shown_dialog("close-terminal-unsaved-dialog", 5000);
  ASSERT_NE(ask, nullptr);
  ask->confirm();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->terminal_panel(terminal->id) == nullptr; }, 5000));
  EXPECT_EQ(w->explorers().panel(id), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->dock_tabs().panels().editors().empty(); }, 5000));
  EXPECT_EQ(ssh::testing::read_text(folder_ / "notes.txt"), "n\n");
}

// A local terminal's tab close button, with a file of its Files tool edited: the local
// file's editor needs no explorer, so the terminal closes at once and the editor stays
// with its changes, unsaved and unwritten.
TEST_F(EditorTabs, ALocalTerminalsCloseButtonKeepsTheEditedFilesOfItsFilesTool) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1200, 760});
  Workspace* w = built->workspace;
  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::NewLocalTerminal)));
  const auto terminal = w->active_tab();
  ASSERT_TRUE(terminal && terminal->kind == app::TabKind::LocalTerminal);
  ToolTarget target;
  target.kind = ToolTarget::Kind::LocalTerminal;
  target.tab_key = terminal->id;
  ASSERT_NE(dynamic_cast<ExplorerTab*>(w->files_tool_for(target, true)), nullptr);
  const std::uint64_t id = *w->explorers().of_terminal(*terminal);
  const fs::path file = home_.path() / "local-notes.txt";
  std::ofstream(file) << "l\n";
  app::ExplorerCommand c;
  c.kind = app::ExplorerCommandKind::Edit;
  c.side = app::PaneSide::Local;
  c.path = file.string();
  w->explorers().handle({id, c, std::nullopt});
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->dock_tabs().panels().editors().size() == 1; }, 15000));
  const std::uint64_t key = w->dock_tabs().panels().editors().begin()->first;
  editor_panel(*w, key)->text_view()->insertPlainText("typed ");

  auto* close = ui::find_element<QAbstractButton>(w, "close-local-terminal-" + std::to_string(terminal->id));
  ASSERT_NE(close, nullptr);
  close->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->local_terminal_panel(terminal->id) == nullptr; }, 5000));
  EXPECT_EQ(w->explorers().panel(id), nullptr);
  ASSERT_NE(editor_panel(*w, key), nullptr);
  EXPECT_TRUE(editor_panel(*w, key)->modified());
  EXPECT_EQ(ssh::testing::read_text(file), "l\n");
}

// The names in a message: one, two, or a count with the first.
TEST(FileSet, OneTwoOrACountWithTheFirst) {
  i18n::set_locale("en");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, ""},
      {{"a"}, "“a”"},
      {{"a", "b"}, "“a” and “b”"},
      {{"a", "b", "c"}, "3 files including “a”"},
  };
  for (const auto& [names, text] : cases) EXPECT_EQ(describe_file_set(names), text);
}

}  // namespace
}  // namespace korvane::workspace
