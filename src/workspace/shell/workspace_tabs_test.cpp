// The workspace's tab commands, input broadcast, connection questions and notices, on
// real local shells and a loopback sshd.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QTabBar>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <fstream>

#include "app/actions/action.h"
#include "app/actions/action_binding.h"
#include "app/startup/data_dir.h"
#include "app/startup/session_file.h"
#include "hosts/data/store_ops.h"
#include "hosts/data/temporary_hosts.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/testing/widget_testing.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sshd.h"
#include "terminal/engine.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/dock/dock_area.h"
#include "workspace/shell/testing/quick_shell_sshd.h"
#include "workspace/handlers/tools.h"
#include "workspace/chrome/tool_panels.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/chrome/window_chrome.h"
#include "monitor/monitor_panel.h"
#include "processes/process_panel.h"
#include <QAbstractItemView>
#include <QLineEdit>
#include <unistd.h>
#include "shared/testing/widget_testing.h"
#include "workspace/services/testing/fake_notification_service.h"
#include "workspace/shell/workspace.h"
#include "workspace/services/testing/connection_questions_watch.h"
#include "shared/testing/notices.h"
#include "processes/testing/process_panel_watch.h"
#include "terminal/qt/testing/local_terminal_panel_watch.h"

namespace korvane::workspace {

using settings::SidebarTool;
namespace {
using shared::testing::visible_dialog;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::unique_ptr<TestWorkspace> build_in(const fs::path& data) {
  return build_test_workspace(data, std::nullopt, false, {1000, 700});
}

std::string text_of(terminal::TerminalView& view) {
  return screen_text(view);
}

bool running(terminal::TerminalView& view) {
  return view.engine().lifecycle().state == terminal::LifecycleState::Running;
}

void dispatch(Workspace* w, app::ActionId id) {
  ui::dispatch_action(w, ui::ActionValue(app::make_action(id)));
}
void dispatch(Workspace* w, app::ActionId id, std::uint64_t record) {
  ui::dispatch_action(w, ui::ActionValue(app::make_action(id, app::RecordId{record})));
}
void check(Workspace* w, std::uint64_t local_key, bool on) {
  ui::dispatch_action(
      w, ui::ActionValue(app::make_action(app::ActionId::SetBroadcastTarget,
                                          app::BroadcastTarget{{app::TabKind::LocalTerminal, local_key}, on})));
}

std::vector<shared::Toast*> toasts_with_prefix(QWidget& window, std::string_view prefix) {
  std::vector<shared::Toast*> out;
  for (auto* toast : shared::testing::toasts(shared::notification_area(&window)))
    if (toast->notification().id && toast->notification().id->starts_with(prefix)) out.push_back(toast);
  return out;
}

class WorkspaceTabs : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    ::setenv("PS1", "$ ", 1);
  }
  testsupport::TempDir data_{"korvane-tabs"};
};

// The broadcast itself is tested on its own (broadcast_test.cpp); here its actions reach it
// through the window, and typing in a checked tab is relayed to it.
TEST_F(WorkspaceTabs, BroadcastActionsAndTypingReachTheBroadcast) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  for (int i = 0; i < 2; ++i) w->open_local_terminal_tab(w->start_local_shell());
  std::vector<terminal::TerminalView*> views;
  for (std::uint64_t key = 1; key <= 2; ++key) views.push_back(&w->local_terminal_panel(key)->view());
  for (auto* view : views) ASSERT_TRUE(QTest::qWaitFor([&] { return running(*view); }, 10000));

  dispatch(w, app::ActionId::ToggleTerminalBroadcast);
  ASSERT_TRUE(w->broadcast().active());
  EXPECT_EQ(terminal::testing::broadcast_mark(*w->local_terminal_panel(1))->workspace_focus, w);
  check(w, 1, true);
  check(w, 2, true);
  ASSERT_EQ(w->broadcast().targets().size(), 2u);
  // The keys go back to a terminal once the control that asked for them had the focus.
  QLineEdit elsewhere(w);
  elsewhere.show();
  elsewhere.setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return elsewhere.hasFocus(); }, 5000));
  dispatch(w, app::ActionId::ToggleBroadcastKeys);
  ASSERT_TRUE(w->broadcast().keys());
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return QApplication::focusWidget() == views[0] || QApplication::focusWidget() == views[1]; }, 5000))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
  views[0]->send_terminal_input(terminal::InputBytes{"echo two-$((2+2))\r"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return text_of(*views[1]).find("two-4") != std::string::npos; }, 10000))
      << text_of(*views[1]);
  check(w, 2, false);
  EXPECT_EQ(w->broadcast().targets().size(), 1u);
  dispatch(w, app::ActionId::ToggleTerminalBroadcast);
  EXPECT_FALSE(w->broadcast().active());
  EXPECT_FALSE(terminal::testing::broadcast_mark(*w->local_terminal_panel(1)));
}

TEST_F(WorkspaceTabs, ComposeTextGoesToTheCheckedTerminalsOrTheFollowedOne) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  for (int i = 0; i < 3; ++i) w->open_local_terminal_tab(w->start_local_shell());
  for (std::uint64_t key = 1; key <= 3; ++key)
    ASSERT_TRUE(QTest::qWaitFor([&] { return running(w->local_terminal_panel(key)->view()); }, 10000));
  auto shows = [&](std::uint64_t key, const char* text) {
    return text_of(w->local_terminal_panel(key)->view()).find(text) != std::string::npos;
  };
  // Broadcast on, one checked: the followed terminal (the last opened) takes it.
  dispatch(w, app::ActionId::ToggleTerminalBroadcast);
  check(w, 1, true);
  ASSERT_EQ(w->compose_targets().size(), 1u);
  EXPECT_EQ(w->compose_targets().front().view, &w->local_terminal_panel(3)->view());
  EXPECT_TRUE(w->send_compose_text("echo solo-$((2*3))", true));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shows(3, "solo-6"); }, 10000));
  // Two checked: both, and not the third.
  check(w, 2, true);
  EXPECT_TRUE(w->send_compose_text("echo pair-$((4*5))", true));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shows(1, "pair-20") && shows(2, "pair-20"); }, 10000));
  QTest::qWait(300);  // a while in which the text, were it sent to the third, would show there
  EXPECT_FALSE(shows(3, "pair-20"));
}

TEST(ComposeRefusals, OneMessagePerErrorNamingEveryTerminal) {
  i18n::set_locale("en");
  EXPECT_EQ(refusal_messages({{"a", "down"}, {"b", "busy"}, {"c", "down"}, {"d", "down"}}),
            (std::vector<QString>{"Not sent to a, c and d: down", "Not sent to b: busy"}));
  EXPECT_TRUE(refusal_messages({}).empty());
}

TEST_F(WorkspaceTabs, FiveTargetsAreTiledInThreeColumns) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  for (int i = 0; i < 5; ++i) w->open_local_terminal_tab(w->start_local_shell());
  for (std::uint64_t key = 1; key <= 5; ++key)
    ASSERT_TRUE(QTest::qWaitFor([&] { return running(w->local_terminal_panel(key)->view()); }, 10000));
  dispatch(w, app::ActionId::ToggleTerminalBroadcast);
  for (std::uint64_t key = 1; key <= 5; ++key) check(w, key, true);
  ASSERT_EQ(w->dock()->groups().size(), 5u);
  QApplication::processEvents();
  auto top = [&](std::uint64_t key) { return w->local_terminal_panel(key)->mapTo(w, QPoint(0, 0)).y(); };
  auto left = [&](std::uint64_t key) { return w->local_terminal_panel(key)->mapTo(w, QPoint(0, 0)).x(); };
  EXPECT_EQ(top(1), top(2));
  EXPECT_EQ(top(2), top(3));
  EXPECT_LT(left(1), left(2));
  EXPECT_LT(left(2), left(3));
  EXPECT_GT(top(4), top(1));
  EXPECT_EQ(top(4), top(5));
  EXPECT_EQ(left(4), left(1));
}

// Two SSH tabs of a host whose key is not known yet, each asking whether to trust it.
class SshTabs : public WorkspaceTabs {
 protected:
  void SetUp() override {
    WorkspaceTabs::SetUp();
    fs::create_directories(home_.path() / ".ssh");
    fs::copy_file(server_.client_key(), home_.path() / ".ssh" / "id_ed25519");
    fs::permissions(home_.path() / ".ssh" / "id_ed25519", fs::perms::owner_read | fs::perms::owner_write);
    auto started = hosts::start_host_data(data_.path());
    ASSERT_FALSE(started.problem);
    auto draft = hosts::new_host_draft("127.0.0.1", server_.port(), server_.user(), true, std::nullopt);
    draft.name = "loopback";
    auto added = hosts::add_host(started.data, std::move(draft));
    ASSERT_TRUE(added);
    host_ = *added;
  }
  void press(shared::Dialog* dialog, const char* id) {
    auto* button = dialog->findChild<shared::Button*>(QString::fromLatin1(id));
    ASSERT_NE(button, nullptr) << id;
    button->click();
  }

  testsupport::SshdServer server_{quick_shell()};
  testsupport::TempDir home_{"korvane-home"};
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
  hosts::Id host_ = 0;
};

TEST_F(SshTabs, TwoHostKeyQuestionsComeOneAfterTheOther) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  // The second tab opens once the first one asks, so that the order is known.
  dispatch(w, app::ActionId::ConnectHost, host_);
  ASSERT_TRUE(QTest::qWaitFor([&] { return testing::current_question(w->questions()).has_value(); }, 30000))
      << server_.log();
  dispatch(w, app::ActionId::ConnectHost, host_);
  ASSERT_TRUE(QTest::qWaitFor([&] { return testing::waiting(w->questions()) == 1; }, 30000)) << server_.log();
  auto* first = visible_dialog();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->objectName(), "host-key-unknown-dialog");
  EXPECT_EQ(testing::current_question(w->questions())->id, 1u);
  press(first, "host-key-trust");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return testing::current_question(w->questions()) && testing::current_question(w->questions())->id == 2u; },
      5000));
  EXPECT_EQ(testing::waiting(w->questions()), 0u);
  // The second tab's question was withdrawn by its reconnect: the new session asks anew.
  dispatch(w, app::ActionId::ReconnectTerminal, 2);
  EXPECT_FALSE(testing::current_question(w->questions()) && testing::current_question(w->questions())->id == 2u &&
               visible_dialog());
  ASSERT_TRUE(QTest::qWaitFor([&] { return running(w->terminal_panel(1)->view()); }, 30000)) << server_.log();

  // Trusting the key saved it: the reconnected tab and a duplicate connect without a question.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return testing::current_question(w->questions()) || running(w->terminal_panel(2)->view()); }, 30000));
  if (auto* again = visible_dialog()) press(again, "host-key-trust");
  ASSERT_TRUE(QTest::qWaitFor([&] { return running(w->terminal_panel(2)->view()); }, 30000)) << server_.log();
  w->terminal_panel(1)->set_custom_name(QStringLiteral("build box"));
  TabGroup* group = w->dock()->group_of(w->terminal_panel(1));
  dispatch(w, app::ActionId::DuplicateTerminal, 1);
  auto* copy = w->terminal_panel(3);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(w->dock()->group_of(copy), group);
  EXPECT_EQ(copy->tab_name(), "build box (2)") << "a name of its own";
  EXPECT_EQ(copy->host().id, static_cast<std::uint64_t>(host_));
  ASSERT_TRUE(QTest::qWaitFor([&] { return running(copy->view()); }, 30000)) << server_.log();
  EXPECT_FALSE(testing::current_question(w->questions()));

  // Closing takes the tabs out of the tables; a saved host stays.
  for (std::uint64_t key : {1, 2, 3}) dispatch(w, app::ActionId::CloseTerminal, key);
  EXPECT_EQ(w->terminal_panel(1), nullptr);
  EXPECT_TRUE(w->dock()->panels().empty());
  EXPECT_NE(w->hosts()->find_host(host_), nullptr);
}

// The host's login lines run after login; a duplicate's folder is typed as the last of them,
// after the lines that move elsewhere.
TEST_F(SshTabs, LoginLinesRunAfterLoginAndADuplicatesFolderComesLast) {
  std::ofstream(data_.path() / "known_hosts") << "[127.0.0.1]:" << server_.port() << " " << server_.host_public_key();
  testsupport::TempDir there("korvane-dup-folder");
  const std::string folder = fs::canonical(there.path()).string();
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  w->hosts()->update([&](hosts::HostData& d) {
    for (auto& h : d.hosts)
      if (h.id == host_) h.login_commands = "cd /\necho logged-$((6*7))";
  });
  dispatch(w, app::ActionId::ConnectHost, host_);
  auto& first = w->terminal_panel(1)->view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return running(first); }, 30000)) << server_.log();
  const auto shows = [](terminal::TerminalView& view, const std::string& text) {
    return QTest::qWaitFor([&] { return text_of(view).find(text) != std::string::npos; }, 20000);
  };
  ASSERT_TRUE(shows(first, "logged-42")) << text_of(first);
  // The shell reports its folder as an integrated shell does.
  ASSERT_TRUE(first.send_text_to_terminal("printf '\\033]7;file://localhost" + folder + "\\007'", true, false));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto& at = first.engine().shell_location();
        return at && at->path == folder;
      },
      20000));

  dispatch(w, app::ActionId::DuplicateTerminal, 1);
  auto* copy = w->terminal_panel(2);
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return running(copy->view()); }, 30000)) << server_.log();
  ASSERT_TRUE(shows(copy->view(), "logged-42"));
  // The folder's line comes after the others, typed as they are once the shell is quiet.
  ASSERT_TRUE(shows(copy->view(), "cd -- '" + folder + "'")) << text_of(copy->view());
  ASSERT_TRUE(copy->view().send_text_to_terminal("echo at-$PWD-end", true, false));
  EXPECT_TRUE(shows(copy->view(), "at-" + folder + "-end")) << text_of(copy->view());
}

TEST_F(SshTabs, ToolCommandsRunOnTheTerminalsConnection) {
  std::ofstream(data_.path() / "known_hosts") << "[127.0.0.1]:" << server_.port() << " " << server_.host_public_key();
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  dispatch(w, app::ActionId::ConnectHost, host_);
  auto& view = w->terminal_panel(1)->view();
  auto messages = [&] {
    std::vector<QString> out;
    for (auto* toast : shared::testing::toasts(shared::notification_area(&built->window)))
      out.push_back(toast->notification().message);
    return out;
  };
  // A command asked for before the terminal runs is refused at once, not kept for the
  // connection to run once it comes.
  ASSERT_NE(view.engine().lifecycle().state, terminal::LifecycleState::Running);
  ToolCommand early;
  early.command = "echo early";
  early.describe_failure = [](const QString& e) { return "Couldn’t restart: " + e; };
  EXPECT_FALSE(run_tool_command(&view, std::move(early), w, &built->window));
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages().back(), "Couldn’t restart: The terminal isn’t connected");
  ASSERT_TRUE(QTest::qWaitFor([&] { return running(view); }, 30000)) << server_.log();
  ASSERT_TRUE(view.send_text_to_terminal("sleep 300 & echo PID=$!", true, false));
  std::uint32_t pid = 0;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const std::string text = text_of(view);
        const auto at = text.rfind("PID=");
        if (at == std::string::npos || text.size() < at + 5 || !std::isdigit(static_cast<unsigned char>(text[at + 4])))
          return false;
        pid = static_cast<std::uint32_t>(std::stoul(text.substr(at + 4)));
        return true;
      },
      20000))
      << text_of(view);
  EXPECT_EQ(end_process_command(4242, false), "sh -c 'kill -TERM 4242 2>&1; echo @@status $?'");

  end_remote_process({"sleep", &view, w, pid, false}, &built->window);
  const QString ended = QString("Sent SIGTERM to sleep (PID %1)").arg(pid);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto m = messages();
        return std::find(m.begin(), m.end(), ended) != m.end();
      },
      20000));
  // Once the shell has reaped it, it is gone.
  ASSERT_TRUE(view.send_text_to_terminal("wait; echo REAPED", true, false));
  // The command line holds "echo REAPED" too; the line that follows it is the output.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const std::string text = text_of(view);
        const auto typed = text.rfind("echo REAPED");
        return typed != std::string::npos && text.find("REAPED", typed + 11) != std::string::npos;
      },
      20000));
  end_remote_process({"sleep", &view, w, pid, true}, &built->window);
  const QString gone = QString("Couldn’t end sleep (PID %1): The process has already exited").arg(pid);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        auto m = messages();
        return std::find(m.begin(), m.end(), gone) != m.end();
      },
      20000))
      << messages().back().toStdString() << " " << messages().size();

  // A command that could not be built reports the terminal as not connected; no follow-up.
  bool after = false;
  ToolCommand none;
  none.describe_failure = [](const QString& e) { return "Couldn’t restart: " + e; };
  none.after = [&](ToolSidebar&) { after = true; };
  run_tool_command(&view, std::move(none), w, &built->window);
  EXPECT_EQ(messages().back(), "Couldn’t restart: The terminal isn’t connected");
  // A command that ran: its output is checked, then the panel's follow-up runs.
  ToolCommand echo;
  echo.command = "echo ok; echo @@status 0";
  echo.check_output = [](const std::string& out) -> ToolOutcome {
    if (out.find("@@status 0") != std::string::npos) return {};
    return std::unexpected(QString::fromStdString(out));
  };
  echo.success_message = QStringLiteral("Restarted");
  echo.describe_failure = [](const QString& e) { return e; };
  echo.after = [&](ToolSidebar&) { after = true; };
  run_tool_command(&view, std::move(echo), w, &built->window);
  EXPECT_TRUE(QTest::qWaitFor([&] { return after; }, 20000));
  EXPECT_EQ(messages().back(), "Restarted");
}

TEST_F(SshTabs, TheProcessesAndMonitorToolsReadTheTerminalsHost) {
  std::ofstream(data_.path() / "known_hosts") << "[127.0.0.1]:" << server_.port() << " " << server_.host_public_key();
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  built->window.resize(1400, 900);
  built->window.show();
  dispatch(w, app::ActionId::ConnectHost, host_);
  auto& view = w->terminal_panel(1)->view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return running(view); }, 30000)) << server_.log();
  ASSERT_TRUE(view.send_text_to_terminal("sleep 300 & echo PID=$!", true, false));
  std::uint32_t pid = 0;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const std::string text = text_of(view);
        const auto at = text.rfind("PID=");
        if (at == std::string::npos || text.size() < at + 5 || !std::isdigit(static_cast<unsigned char>(text[at + 4])))
          return false;
        pid = static_cast<std::uint32_t>(std::stoul(text.substr(at + 4)));
        return true;
      },
      20000));

  // The tool is offered once the host's system is known.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (w->chrome().current_tool() != SidebarTool::Processes) w->chrome().toggle_tool(SidebarTool::Processes);
        return w->chrome().current_tool() == SidebarTool::Processes;
      },
      20000));
  auto* panel = process_panel(*w->chrome().tool_sidebar());
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->process_entry_of(pid).has_value(); }, 20000));
  auto* search = panel->findChild<QLineEdit*>("processes-search");
  auto* count = panel->findChild<QLabel*>("processes-count");
  auto* rows = panel->findChild<QAbstractItemView*>("processes-rows");
  ASSERT_TRUE(search && count && rows);
  EXPECT_TRUE(panel->findChild<QLabel*>("processes-summary")->text().endsWith("processes · refreshed every 15 s"));
  search->setText("  " + QString::number(pid) + " ");
  ASSERT_GE(rows->model()->rowCount(), 1);
  EXPECT_EQ(count->text(), QString::number(rows->model()->rowCount()));
  bool listed = false;
  for (int i = 0; i < rows->model()->rowCount(); ++i)
    if (rows->model()->index(i, 0).data(Qt::UserRole + 1).toUInt() == pid) {
      listed = true;
      EXPECT_TRUE(rows->model()
                      ->index(i, 0)
                      .data(Qt::AccessibleTextRole)
                      .toString()
                      .startsWith(QString::fromUtf8("\u2068sleep\u2069 · PID %1 · Sleeping · ").arg(pid)));
    }
  EXPECT_TRUE(listed);
  search->setText("no-such-process-name");
  EXPECT_EQ(count->text(), "0");
  EXPECT_EQ(panel->findChild<QLabel*>("processes-empty")->text(), "No matching processes");
  search->setText(QString::number(pid));

  // The sort buttons say what a click does, and do it.
  auto* by_memory = panel->findChild<shared::Button*>("processes-sort-memory");
  auto* by_cpu = panel->findChild<shared::Button*>("processes-sort-cpu");
  EXPECT_EQ(by_memory->toolTip(), "Sort by memory, least first");
  EXPECT_EQ(by_cpu->toolTip(), "Sort by CPU, most first");
  by_memory->click();
  EXPECT_EQ(processes::testing::sort(*panel), (processes::ProcessSort{processes::SortKey::Memory, false}));
  EXPECT_EQ(by_memory->toolTip(), "Sort by memory, most first");
  by_cpu->click();
  EXPECT_EQ(processes::testing::sort(*panel), (processes::ProcessSort{processes::SortKey::Cpu, true}));

  // The details read the command line; ending asks first, then the process gets SIGTERM.
  ui::dispatch_action(w, app::action_value(app::ActionId::ShowProcess, app::ProcessId{pid}));
  auto* details = visible_dialog();
  ASSERT_NE(details, nullptr);
  auto* command = details->findChild<QLabel*>("process-command");
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return command->isVisible() && command->text() == "\u2068sleep 300\u2069"; }, 20000));
  auto* parent = details->findChild<QWidget*>("process-field:parent");
  ASSERT_NE(parent, nullptr);
  EXPECT_TRUE(parent->accessibleName().startsWith("Parent: ")) << parent->accessibleName().toStdString();
  EXPECT_TRUE(parent->accessibleName().endsWith(")")) << parent->accessibleName().toStdString();
  details->findChild<shared::Button*>("process-end")->click();
  shared::Dialog* confirm = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
          if (top->objectName() == "confirm-dialog" && top->isVisible()) confirm = dynamic_cast<shared::Dialog*>(top);
        return confirm != nullptr;
      },
      5000));
  press(confirm, "confirm");
  const QString ended = QString::fromUtf8("Sent SIGTERM to \u2068sleep\u2069 (PID %1)").arg(pid);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (auto* toast : shared::testing::toasts(shared::notification_area(&built->window)))
          if (toast->notification().message == ended) return true;
        return false;
      },
      20000));
  EXPECT_TRUE(details->isVisible());
  details->close();
  // The list reads again a second later: the process has ended (a zombie until its shell
  // reaps it).
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto e = panel->process_entry_of(pid);
        return !e || e->state == processes::ProcessState::Zombie;
      },
      20000));

  // The monitor: every section, loads from its second probe.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (w->chrome().current_tool() != SidebarTool::Monitor) w->chrome().toggle_tool(SidebarTool::Monitor);
        return w->chrome().current_tool() == SidebarTool::Monitor;
      },
      10000));
  auto* monitor = monitor_panel(*w->chrome().tool_sidebar());
  ASSERT_NE(monitor, nullptr);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return monitor->current_state() && monitor->current_state()->reading && monitor->current_state()->reading->cpu;
      },
      20000));
  for (const char* id : {"monitor-system", "monitor-cpu", "monitor-memory", "monitor-network", "monitor-disks"})
    EXPECT_NE(monitor->findChild<QWidget*>(id), nullptr) << id;
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(monitor->findChild<QLabel*>("monitor-host")->text(), QString::fromUtf8("\u2068") + host + QChar(0x2069));
  EXPECT_NE(monitor->findChild<QLabel*>("monitor-cpu-usage")->text(), "\u2014");
  EXPECT_FALSE(panel->isVisible());

  // Closing the terminal forgets what the tools kept for it.
  dispatch(w, app::ActionId::CloseTerminal, 1);
  EXPECT_FALSE(panel->process_entry_of(1).has_value());
}

TEST_F(SshTabs, ClosingATabWithdrawsItsQuestionAndForgetsItsTemporaryHost) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  auto draft = hosts::new_host_draft("127.0.0.1", server_.port(), server_.user(), true, std::nullopt);
  auto checked = hosts::check_host_draft(std::move(draft));
  ASSERT_TRUE(checked);
  auto temporary =
      w->hosts()->update([&](hosts::HostData& d) { return hosts::add_temporary_host(d, std::move(*checked)); });
  ASSERT_TRUE(temporary);
  dispatch(w, app::ActionId::ConnectHost, *temporary);
  ASSERT_TRUE(QTest::qWaitFor([&] { return testing::current_question(w->questions()).has_value(); }, 30000));
  ASSERT_EQ(testing::current_question(w->questions())->id, 1u);
  dispatch(w, app::ActionId::ConnectHost, host_);
  ASSERT_TRUE(QTest::qWaitFor([&] { return testing::waiting(w->questions()) == 1; }, 30000));
  dispatch(w, app::ActionId::CloseTerminal, 1);
  EXPECT_FALSE(w->hosts()->data().is_temporary_host(*temporary)) << "its last tab closed";
  // The saved host's question takes its place.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return testing::current_question(w->questions()) && testing::current_question(w->questions())->id == 2u; },
      5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return visible_dialog() != nullptr; }, 5000));
  EXPECT_EQ(testing::waiting(w->questions()), 0u);
}

TEST_F(WorkspaceTabs, ALaunchLinkAsksBeforeItConnectsAndNeverShowsItsPassword) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  auto dialog = [] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<shared::Dialog*>(top); d && d->isVisible() && d->objectName() == "link-confirm-dialog")
        return d;
    return static_cast<shared::Dialog*>(nullptr);
  };
  for (bool confirm : {false, true}) {
    w->open_launch_link({"ssh://deploy:s3cret-pw@127.0.0.1:2202/srv", std::nullopt, std::nullopt});
    auto* asked = dialog();
    ASSERT_NE(asked, nullptr);
    EXPECT_TRUE(w->dock()->panels().empty()) << "nothing connects before the answer";
    for (auto* label : asked->findChildren<QLabel*>()) {
      EXPECT_EQ(label->text().indexOf("s3cret"), -1) << label->text().toStdString();
      if (label->text().startsWith("Connect to")) {
        EXPECT_EQ(label->text(), "Connect to deploy@127.0.0.1:2202?");
      }
    }
    auto* button = asked->findChild<shared::Button*>(confirm ? "confirm" : "close");
    ASSERT_NE(button, nullptr);
    button->click();
    QApplication::processEvents();
    EXPECT_EQ(w->hosts()->data().temporary_hosts.size(), confirm ? 1u : 0u);
    EXPECT_EQ(w->dock()->panels().size(), confirm ? 1u : 0u);
  }
  EXPECT_EQ(w->terminal_panel(1)->host().address, "127.0.0.1");
}

// A session file named at launch asks like a link, then its terminal connects; one that
// is not an SSH session is refused with the reason, and nothing is added.
TEST_F(SshTabs, ASessionFileOpensATerminalOnItsHost) {
  std::ofstream(data_.path() / "known_hosts") << "[127.0.0.1]:" << server_.port() << " " << server_.host_public_key();
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  auto session_file = [&](const std::string& name, const std::string& protocol) {
    const fs::path path = home_.path() / name;
    std::ofstream(path, std::ios::binary)
        << "[CONNECTION]\r\nProtocol=" << protocol << "\r\nHost=127.0.0.1\r\nPort=" << server_.port()
        << "\r\n[CONNECTION:AUTHENTICATION]\r\nUserName=" << server_.user() << "\r\n";
    return startup::read_session_file(path.string());
  };

  w->open_launch_link({"", std::nullopt, session_file("files.xsh", "SFTP")});
  QApplication::processEvents();
  EXPECT_EQ(visible_dialog(), nullptr);
  std::vector<QString> refusals;
  for (auto* toast : shared::testing::toasts(shared::notification_area(&built->window)))
    if (toast->notification().title == "Couldn’t open the session file")
      refusals.push_back(toast->notification().message);
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_TRUE(refusals[0].contains("uses SFTP")) << refusals[0].toStdString();
  EXPECT_TRUE(w->hosts()->data().temporary_hosts.empty());

  w->open_launch_link({"", "Build box", session_file("build.xsh", "SSH")});
  auto* asked = visible_dialog();
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->objectName(), "link-confirm-dialog");
  EXPECT_TRUE(w->dock()->panels().empty()) << "nothing connects before the answer";
  press(asked, "confirm");
  ASSERT_NE(w->terminal_panel(1), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return running(w->terminal_panel(1)->view()); }, 30000)) << server_.log();
  const auto& host = w->terminal_panel(1)->host();
  EXPECT_EQ(host.name, "Build box");
  EXPECT_TRUE(w->hosts()->is_link_host(host.id));
  EXPECT_EQ(w->hosts()->find_host(host.id)->port, server_.port());
}

TEST_F(WorkspaceTabs, TheLegacyAlgorithmsNoticeAllowsThemForTheHostAndReconnects) {
  hosts::Id host = 0;
  {
    auto started = hosts::start_host_data(data_.path());
    // Nothing listens on port 9: the tabs stay, disconnected.
    auto draft = hosts::new_host_draft("127.0.0.1", 9, "nobody", true, std::nullopt);
    draft.name = "old box";
    host = *hosts::add_host(started.data, std::move(draft));
  }
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  dispatch(w, app::ActionId::ConnectHost, host);
  dispatch(w, app::ActionId::ConnectHost, host);
  // Both tabs report that the server offers only old algorithms: two notices.
  for (std::uint64_t key : {1, 2})
    w->terminal_panel(key)->view().on_event(
        terminal::TerminalUiEvent{terminal::engine_event::LegacyAlgorithmsNeeded{}});
  auto notices = toasts_with_prefix(built->window, "legacy-algorithms:");
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(*notices[0]->notification().id, "legacy-algorithms:terminal-1");
  EXPECT_EQ(notices[0]->notification().title, "The server supports only old algorithms");
  EXPECT_TRUE(notices[0]->notification().message.contains("“old box”"));
  auto* allow = notices[0]->findChild<shared::Button*>("allow-legacy-algorithms");
  ASSERT_NE(allow, nullptr);
  const auto stamp = w->terminal_panel(1)->view().engine().generation();
  allow->click();
  QApplication::processEvents();
  // Only that tab's notice goes; the host now allows them and the tab connects anew.
  notices = toasts_with_prefix(built->window, "legacy-algorithms:");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(*notices[0]->notification().id, "legacy-algorithms:terminal-2");
  EXPECT_TRUE(w->hosts()->find_host(host)->legacy_algorithms);
  EXPECT_GT(w->terminal_panel(1)->view().engine().generation(), stamp);
  // After its tab closed, the other notice's button does nothing and the notice stays.
  dispatch(w, app::ActionId::CloseTerminal, 2);
  notices[0]->findChild<shared::Button*>("allow-legacy-algorithms")->click();
  EXPECT_EQ(toasts_with_prefix(built->window, "legacy-algorithms:").size(), 1u);
}

// A loopback server that offers only a CBC cipher, which a connection offers only when old
// algorithms are allowed.
class OldCipherTabs : public WorkspaceTabs {
 protected:
  static testsupport::SshdOptions old_ciphers_only() {
    auto options = quick_shell();
    options.extra_config.push_back("Ciphers aes256-cbc");
    return options;
  }
  void SetUp() override {
    WorkspaceTabs::SetUp();
    trust_loopback_server(server_, home_.path(), data_.path());
  }
  // A fresh data folder that trusts the server, with a saved host of it.
  hosts::Id fresh_data(const fs::path& data) {
    fs::copy_file(data_.path() / "known_hosts", data / "known_hosts");
    auto started = hosts::start_host_data(data);
    auto draft = hosts::new_host_draft("127.0.0.1", server_.port(), server_.user(), true, std::nullopt);
    draft.name = "old box";
    return *hosts::add_host(started.data, std::move(draft));
  }
  hosts::Id add_temporary(Workspace* w) {
    auto checked =
        hosts::check_host_draft(hosts::new_host_draft("127.0.0.1", server_.port(), server_.user(), true, std::nullopt));
    return *w->hosts()->update([&](hosts::HostData& d) { return hosts::add_temporary_host(d, std::move(*checked)); });
  }
  // Opens a tab for the host (the workspace's `key`-th) and tells how it ends: "running",
  // or "asks" when the old-algorithms notice comes for it.
  std::string opens(TestWorkspace& built, hosts::Id host, std::uint64_t key) {
    Workspace* w = built.workspace;
    dispatch(w, app::ActionId::ConnectHost, host);
    const std::string notice = "legacy-algorithms:terminal-" + std::to_string(key);
    const auto asks = [&] { return !toasts_with_prefix(built.window, notice).empty(); };
    if (!QTest::qWaitFor([&] { return running(w->terminal_panel(key)->view()) || asks(); }, 30000))
      return "neither: " + server_.log();
    return asks() ? "asks" : "running";
  }
  void allow(TestWorkspace& built, std::uint64_t key) {
    const auto notices = toasts_with_prefix(built.window, "legacy-algorithms:terminal-" + std::to_string(key));
    ASSERT_EQ(notices.size(), 1u);
    notices[0]->findChild<shared::Button*>("allow-legacy-algorithms")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return running(built.workspace->terminal_panel(key)->view()); }, 30000))
        << server_.log();
  }

  testsupport::SshdServer server_{old_ciphers_only()};
  testsupport::TempDir home_{"korvane-home"};
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
};

// Allowed for a saved host, old algorithms stay on for it in the next run, and a temporary
// host at its address offers them too. Allowed for a temporary host, the address remembers
// them for the next temporary host there, while the saved host keeps its own switch.
TEST_F(OldCipherTabs, AllowingOldAlgorithmsHoldsInTheNextRun) {
  for (const bool saved_first : {true, false}) {
    SCOPED_TRACE(saved_first ? "allowed for the saved host" : "allowed for a temporary host");
    testsupport::TempDir data{"korvane-old-ciphers"};
    const hosts::Id saved = fresh_data(data.path());
    {
      auto built = build_in(data.path());
      const hosts::Id first = saved_first ? saved : add_temporary(built->workspace);
      ASSERT_EQ(opens(*built, first, 1), "asks");
      allow(*built, 1);
    }
    auto built = build_in(data.path());
    EXPECT_EQ(opens(*built, add_temporary(built->workspace), 1), "running");
    EXPECT_EQ(opens(*built, saved, 2), saved_first ? "running" : "asks");
  }
}

// Closing the active tab hands the keys to the tab now in front, so that the next close
// (and every other tab command) reaches it and the status bar speaks of it.
TEST_F(WorkspaceTabs, ClosingTheActiveTabActivatesTheOneInFront) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  w->open_local_terminal_tab(w->start_local_shell());
  w->open_local_terminal_tab(w->start_local_shell());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return running(w->local_terminal_panel(1)->view()) && running(w->local_terminal_panel(2)->view()); },
      10000));
  ASSERT_EQ(w->active_tab(), (app::TabRef{app::TabKind::LocalTerminal, 2}));
  dispatch(w, app::ActionId::CloseActiveTab);
  EXPECT_EQ(w->local_terminal_panel(2), nullptr);
  EXPECT_EQ(w->active_tab(), (app::TabRef{app::TabKind::LocalTerminal, 1}));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        auto* label = w->findChild<QLabel*>("status-connection-label");
        return label && label->text() == "Local terminal running";
      },
      5000));
  dispatch(w, app::ActionId::CloseActiveTab);
  EXPECT_EQ(w->local_terminal_panel(1), nullptr);
  EXPECT_EQ(w->active_tab(), std::nullopt);
}

// Two running local tabs, the second in front, and the notices the desktop was given.
struct NoticeTabs {
  std::unique_ptr<TestWorkspace> built;
  bool active = true;
  std::vector<DesktopNotice> system;

  explicit NoticeTabs(const fs::path& data) : built(build_in(data)) {
    Workspace* w = built->workspace;
    w->window_is_active = [this] { return active; };
    w->show_system_notice = [this](const DesktopNotice& n) {
      system.push_back(n);
      return true;
    };
    w->open_local_terminal_tab(w->start_local_shell());
    w->open_local_terminal_tab(w->start_local_shell());
  }
  terminal::TerminalView& tab(std::uint64_t key) const { return built->workspace->local_terminal_panel(key)->view(); }
  bool started() const {
    return QTest::qWaitFor([&] { return running(tab(1)) && running(tab(2)); }, 10000);
  }
};

TEST_F(WorkspaceTabs, ABellAndAProgramNoticeBecomeNotifications) {
  NoticeTabs tabs(data_.path());
  auto& [built, active, system] = tabs;
  Workspace* w = built->workspace;
  auto& first = tabs.tab(1);
  ASSERT_TRUE(tabs.started());
  ASSERT_EQ(w->active_tab(), (app::TabRef{app::TabKind::LocalTerminal, 2}));

  // A program's notification (what the engine makes of OSC 9) in the tab behind: a
  // notice in the window that leads there; its control characters go.
  first.on_event(terminal::TerminalUiEvent{terminal::engine_event::Notify{0, std::nullopt, "Build\x1b done"}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !toasts_with_prefix(built->window, "terminal-notice:").empty(); }, 10000));
  auto* toast = toasts_with_prefix(built->window, "terminal-notice:").front();
  EXPECT_EQ(*toast->notification().id, "terminal-notice:terminal:local:1");
  EXPECT_EQ(toast->notification().message, "Build done");
  // At the top right of the window, under its title bar and the tab strip, beside the tool
  // switch: clear of their controls.
  QWidget& window = built->window;
  const QRect at(toast->mapTo(&window, QPoint(0, 0)), toast->size());
  int bars_bottom = 0;
  for (QWidget* bar : w->findChildren<QWidget*>())
    if (bar->isVisibleTo(&window) && (qobject_cast<QTabBar*>(bar) || bar->objectName() == "title-bar"))
      bars_bottom = std::max(bars_bottom, bar->mapTo(&window, QPoint(0, bar->height())).y());
  ASSERT_GT(bars_bottom, 0);
  EXPECT_GE(at.top(), bars_bottom);
  EXPECT_LT(at.top(), bars_bottom + shared::kit_style().px(1.5));
  auto* tool_switch = ui::find_element<QWidget>(w, "tool-switch");
  const int right_edge =
      tool_switch && tool_switch->isVisibleTo(&window) ? tool_switch->mapTo(&window, QPoint(0, 0)).x() : window.width();
  EXPECT_LT(at.right(), right_edge);
  EXPECT_GT(at.right(), right_edge - shared::kit_style().px(2));
  // A plain notice: no type icon and no coloured edge.
  const QImage drawn = toast->grab().toImage();
  for (const char* tone : {"info", "success", "warning", "danger"})
    EXPECT_EQ(shared::testing::pixels_near(drawn, shared::tone_color(tone)), 0) << tone;
  ASSERT_TRUE(toast->notification().on_click);
  // A click on the message line, as the pointer gives it to the window, leads to the tab.
  auto* message = ui::find_element<QWidget>(toast, "notification-message");
  ASSERT_NE(message, nullptr);
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, message->mapTo(&window, message->rect().center()));
  EXPECT_EQ(w->active_tab(), (app::TabRef{app::TabKind::LocalTerminal, 1}));

  // A bell in the front tab of an active window shows nothing; in the background it is a
  // system notification.
  first.send_terminal_input(terminal::InputBytes{"printf '\\007'\r"});
  QTest::qWait(500);  // a while in which a notice, were one sent, would come
  EXPECT_TRUE(system.empty());
  active = false;
  first.send_terminal_input(terminal::InputBytes{"printf 'ding\\007'\r"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !system.empty(); }, 10000));
  EXPECT_EQ(system.front().tag, "terminal:local:1");
  EXPECT_TRUE(system.front().title.endsWith(": Bell")) << system.front().title.toStdString();
  // A second bell within ten seconds is held back.
  first.send_terminal_input(terminal::InputBytes{"printf '\\007'\r"});
  QTest::qWait(500);  // a while in which a notice, were one sent, would come
  EXPECT_EQ(system.size(), 1u);
}

// A click on the desktop's notice (a private session bus, with a notification service
// that reports the click as a desktop does) brings the minimised window back with the
// notice's tab in front.
TEST_F(WorkspaceTabs, AClickOnADesktopNoticeLeadsToItsTab) {
  testing::NotificationBus bus;
  ASSERT_TRUE(bus.ok());
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  w->window_is_active = [] { return false; };
  w->open_local_terminal_tab(w->start_local_shell());
  w->open_local_terminal_tab(w->start_local_shell());
  auto& first = w->local_terminal_panel(1)->view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return running(first) && running(w->local_terminal_panel(2)->view()); }, 10000));
  ASSERT_EQ(w->active_tab(), (app::TabRef{app::TabKind::LocalTerminal, 2}));
  built->window.show();
  built->window.showMinimized();

  first.send_terminal_input(terminal::InputBytes{"printf 'ding\\007'\r"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !bus.fake.received.empty(); }, 10000));
  const auto& notice = bus.fake.received.front();
  ASSERT_FALSE(notice.actions.isEmpty());
  EXPECT_EQ(notice.actions.front(), "default");
  // Clicked until the service's id is known to the window.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        bus.click(notice.id);
        return w->active_tab() == app::TabRef{app::TabKind::LocalTerminal, 1};
      },
      5000));
  EXPECT_FALSE(built->window.isMinimized());
  EXPECT_TRUE(built->window.isVisible());
}

// While the lock is shut a notice meant for the desktop (a tab's name, a program's text)
// waits in the covered window instead, and stays there until the lock opens.
TEST_F(WorkspaceTabs, ANoticeWhileLockedStaysOffTheDesktop) {
  NoticeTabs tabs(data_.path());
  auto& [built, active, system] = tabs;
  bool locked = true;
  built->workspace->app_is_locked = [&] { return locked; };
  active = false;
  auto& first = tabs.tab(1);
  auto& second = tabs.tab(2);
  ASSERT_TRUE(tabs.started());
  first.on_event(terminal::TerminalUiEvent{terminal::engine_event::Notify{0, std::nullopt, "deploy finished"}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !toasts_with_prefix(built->window, "terminal-notice:").empty(); }, 10000));
  EXPECT_TRUE(system.empty());
  auto* held = toasts_with_prefix(built->window, "terminal-notice:").front();
  EXPECT_EQ(held->notification().message, "deploy finished");
  EXPECT_EQ(held->notification().duration, std::chrono::milliseconds(0)) << "it waits for the unlock";

  locked = false;
  second.on_event(terminal::TerminalUiEvent{terminal::engine_event::Notify{0, std::nullopt, "tests passed"}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !system.empty(); }, 10000));
  EXPECT_TRUE(system.front().body.contains("tests passed")) << system.front().body.toStdString();
  EXPECT_EQ(toasts_with_prefix(built->window, "terminal-notice:").size(), 1u) << "the held notice is still there";
}

}  // namespace
}  // namespace korvane::workspace
