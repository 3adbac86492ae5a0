// The terminal's tool panels in the real window, on a loopback host: each control is
// clicked as the user does and its effect is read where the user sees it (the panel drawn
// anew, the host's process gone, the command typed into the terminal), so a control the
// workspace never hears fails here.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <optional>
#include <string>
#include <set>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include "app/actions/action.h"
#include "assistant/qt/panel.h"
#include "assistant/records.h"
#include "assistant/rows.h"
#include "assistant/store.h"
#include "base/read_rest.h"
#include "gpu/gpu_panel.h"
#include "history/history_panel.h"
#include "history/history_rows.h"
#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "processes/process_panel.h"
#include "settings/changes.h"
#include "settings/settings.h"
#include "settings/store.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/markdown_view.h"
#include "shared/message_scroller.h"
#include "shared/notifications.h"
#include "shared/testing/widget_testing.h"
#include "testsupport/fake_provider.h"
#include "testsupport/keyring.h"
#include "testsupport/process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "tmux/tmux_panel.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/tool_panels.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/dock/dock_area.h"
#include "workspace/tabs/dock_tabs.h"
#include "workspace/bindings/assistant_binding.h"
#include "workspace/shell/testing/quick_shell_sshd.h"
#include "workspace/shell/workspace.h"
#include "workspace/tabs/broadcast.h"
#include "shared/testing/notices.h"
#include "gpu/testing/gpu_panel_watch.h"
#include "tmux/testing/tmux_panel_watch.h"
#include "assistant/qt/testing/panel_watch.h"

namespace korvane::workspace {
namespace {
using shared::testing::visible_dialog;
using shared::testing::wait_for;
namespace fs = std::filesystem;

// A stand-in nvidia-smi: prints <query>.out beside it and exits with <query>.status (0 when
// there is none).
constexpr std::string_view kNvidiaSmi = R"(#!/bin/sh
d=${0%/*}
case "$*" in
  *--query-gpu=*) c=gpu;;
  *--query-compute-apps=*) c=apps;;
  *) exit 0;;
esac
cat "$d/$c.out"
s=0
if test -f "$d/$c.status"; then read -r s < "$d/$c.status"; fi
exit "$s"
)";

// Two L4s, written from the tool's format.
constexpr std::string_view kDevices =
    "0, GPU-a, NVIDIA L4, 00000000:01:00.0, 550.54.15, P0, 30, 4096, 16384, 79.6, 120.4, 72, 40, 0\n"
    "1, GPU-b, NVIDIA L4, 00000000:02:00.0, 550.54.15, P8, 61, 2048, 8192, 45, 250.3, 72, 30, 1\n";

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return base::read_rest(in);
}

QMenu* shown_menu(QWidget* root, const char* id) {
  for (auto* menu : root->findChildren<QMenu*>(id))
    if (menu->isVisible()) return menu;
  return nullptr;
}

QAction* menu_entry(QMenu* menu, const char* id) {
  for (QAction* action : menu->actions())
    if (action->objectName() == id) return action;
  return nullptr;
}

// A host on a loopback sshd whose sessions find the stand-in tools first on their PATH and
// a home folder of the test's own.
class ToolPanelHost : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    fs::create_directories(shims_);
    fs::create_directories(remote_home_);
    fs::create_directories(tmux_dir_);
    std::ofstream(shims_ / "nvidia-smi") << kNvidiaSmi;
    fs::permissions(shims_ / "nvidia-smi", fs::perms::owner_all);
    std::ofstream(shims_ / "gpu.out") << kDevices;
    std::ofstream(shims_ / "apps.out");
    trust_loopback_server(server_, home_.path(), data_.path());
    auto started = hosts::start_host_data(data_.path());
    ASSERT_FALSE(started.problem);
    auto draft = hosts::new_host_draft("127.0.0.1", server_.port(), server_.user(), true, std::nullopt);
    draft.name = "here";
    host_ = *hosts::add_host(started.data, std::move(draft));
    hosts::set_host_os(started.data, host_, hosts::OsKind::Debian);
    hosts::set_host_directory_follow(started.data, host_, false);
  }

  testsupport::SshdOptions options() const {
    auto options = quick_shell();
    options.extra_config.push_back("SetEnv PATH=" + shims_.string() + ":/usr/bin:/bin HOME=" + remote_home_.string() +
                                   " SHELL=/bin/bash TMUX_TMPDIR=" + tmux_dir_.string());
    return options;
  }

  // The workspace with the host's terminal running and `tool` opened as its button does.
  std::unique_ptr<TestWorkspace> open_tool(std::optional<settings::SidebarTool> tool) {
    auto built = build_test_workspace(data_.path(), std::nullopt, false, {1400, 900});
    Workspace* w = built->workspace;
    ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ConnectHost,
                                                            app::RecordId{static_cast<std::uint64_t>(host_)})));
    EXPECT_NE(w->terminal_panel(1), nullptr);
    if (!w->terminal_panel(1)) return built;
    auto& view = w->terminal_panel(1)->view();
    EXPECT_TRUE(wait_for([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }))
        << server_.log();
    shared::testing::dismiss_all_notifications(w->window());
    if (tool)
      ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ToggleTool, app::ToolChoice{*tool})));
    return built;
  }

  // The settings in a group of their own beside the terminal's and the active tab, as the
  // split that broadcast makes: the tool panels still follow the terminal its group shows.
  static void put_settings_beside_terminal(Workspace& w) {
    ui::dispatch_action(&w, ui::ActionValue(app::make_action(app::ActionId::OpenSettings)));
    QWidget* settings_tab = w.dock_tabs().panels().settings_tab();
    ASSERT_NE(settings_tab, nullptr);
    w.dock()->move_panel(settings_tab, w.dock()->group_of(w.terminal_panel(1)), DropZone::Right);
    ASSERT_EQ(w.dock()->groups().size(), 2u);
    w.dock_tabs().activate({app::TabKind::RemoteTerminal, 1});
    w.dock_tabs().activate({app::TabKind::Settings, 0});
    ASSERT_TRUE(wait_for([&] { return w.active_tab() && w.active_tab()->kind == app::TabKind::Settings; }, 5000));
    ASSERT_EQ(w.chrome().tool_sidebar()->target().tab_key, 1u) << "the panels still show the host";
  }

  void TearDown() override { (void)tmux({"kill-server"}); }
  testsupport::RunResult tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"env", "TMUX_TMPDIR=" + tmux_dir_.string(), "tmux"});
    return testsupport::run(args);
  }
  std::string tmux_lines(const std::vector<std::string>& args) const {
    const auto r = tmux(args);
    return r.exit_code == 0 ? r.output : std::string();
  }

  testsupport::TempDir dir_{"korvane-tool-panels"};
  fs::path shims_ = dir_.path() / "shims";
  fs::path remote_home_ = dir_.path() / "remote-home";
  // The host's tmux server, of this test alone.
  fs::path tmux_dir_ = dir_.path() / "tmux";
  testsupport::SshdServer server_{options()};
  testsupport::TempDir data_{"korvane-tool-panels-workspace"};
  testsupport::TempDir home_{"korvane-home"};
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
  hosts::Id host_ = 0;
};

// A card's click and Space fold it, the button folds all, Refresh reads again after a
// failed read stopped the reading, and a process's End asks it to end while Kill forces
// it: the process outlives the request it notes down and ends only when killed.
TEST_F(ToolPanelHost, TheGpuToolsControlsReachThePanelAndTheHost) {
  const fs::path asked = dir_.path() / "asked-to-end";
  testsupport::ChildProcess sleeper(
      {"/bin/sh", "-c", "trap 'echo TERM > " + asked.string() + "' TERM; while :; do sleep 1; done"});
  const std::string pid = std::to_string(sleeper.pid());
  std::ofstream(shims_ / "apps.out") << "GPU-b, " << pid << ", 512, sleep\n";
  auto built = open_tool(std::nullopt);
  Workspace* w = built->workspace;
  // The tool is off until chosen in the settings.
  settings::update_settings(*w->settings(), [](settings::AppSettings& s) {
    settings::set_sidebar_tool(s.sidebar_tools, settings::SidebarTool::Gpu, true);
  });
  ui::dispatch_action(
      w, ui::ActionValue(app::make_action(app::ActionId::ToggleTool, app::ToolChoice{settings::SidebarTool::Gpu})));
  gpu::GpuPanel* panel = nullptr;
  ASSERT_TRUE(wait_for([&] { return (panel = gpu_panel(*w->chrome().tool_sidebar())) != nullptr; }, 5000));
  const auto find = [&](const std::string& id) { return ui::find_element<QWidget>(panel, id); };
  ASSERT_TRUE(wait_for([&] { return find("gpu-device:1") && find("gpu-process:" + pid); })) << server_.log();

  EXPECT_FALSE(find("gpu-device-details:1"));
  QTest::mouseClick(find("gpu-device:1"), Qt::LeftButton);
  EXPECT_TRUE(find("gpu-device-details:1"));
  EXPECT_FALSE(find("gpu-device-details:0"));
  w->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w->window()));
  find("gpu-device:0")->setFocus();
  QTest::keyClick(find("gpu-device:0"), Qt::Key_Space);
  EXPECT_TRUE(find("gpu-device-details:0"));
  ASSERT_TRUE(find("gpu-device:0"));
  EXPECT_TRUE(find("gpu-device:0")->hasFocus()) << "the focus stays on the card drawn anew";
  auto* fold = ui::find_element<shared::Button>(panel, "gpu-devices-fold");
  ASSERT_TRUE(fold);
  EXPECT_EQ(fold->text().trimmed(), "Collapse all");
  QTest::mouseClick(fold, Qt::LeftButton);
  EXPECT_FALSE(find("gpu-device-details:0"));
  EXPECT_FALSE(find("gpu-device-details:1"));
  EXPECT_EQ(ui::find_element<shared::Button>(panel, "gpu-devices-fold")->text().trimmed(), "Expand all");

  // A killed tool pauses the reading: nothing reads again until Refresh.
  std::ofstream(shims_ / "gpu.status") << "137\n";
  ASSERT_TRUE(wait_for([&] { return find("gpu-paused") != nullptr; }));
  fs::remove(shims_ / "gpu.status");
  QTest::mouseClick(find("gpu-refresh"), Qt::LeftButton);
  EXPECT_TRUE(panel->refreshing());
  EXPECT_FALSE(find("gpu-paused"));
  ASSERT_TRUE(wait_for([&] { return !panel->refreshing() && find("gpu-process:" + pid); }));
  EXPECT_FALSE(find("gpu-paused"));

  // The row's menu, opened by its key: End and Kill ask, and once confirmed End sends the
  // request the process may refuse (it notes it down and lives on), Kill the one it can't.
  const auto choose = [&](const char* entry) {
    QWidget* row = find("gpu-process:" + pid);
    ASSERT_TRUE(row);
    row->setFocus();
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1), row->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(row, &key);
    QMenu* menu = shown_menu(panel, "gpu-process-menu");
    ASSERT_TRUE(menu);
    QAction* action = menu_entry(menu, entry);
    ASSERT_TRUE(action);
    action->trigger();
    menu->close();
    ASSERT_TRUE(wait_for([] { return visible_dialog("confirm-dialog") != nullptr; }, 10000));
    EXPECT_TRUE(sleeper.running()) << "nothing ends before the answer";
    QTest::mouseClick(ui::find_element<QWidget>(visible_dialog("confirm-dialog"), "confirm"), Qt::LeftButton);
  };
  choose("gpu-process-end");
  ASSERT_TRUE(wait_for([&] { return file_text(asked) == "TERM\n"; })) << "End sent no request to end";
  EXPECT_TRUE(sleeper.running()) << "End forced the process";
  choose("gpu-process-kill");
  EXPECT_TRUE(wait_for([&] { return !sleeper.running(); }));
}

// A host without the tools says so and stops reading; the Reconnect after nvidia-smi was put
// on its PATH reads again by itself.
TEST_F(ToolPanelHost, TheGpuToolReadsAgainWhenItsTerminalReconnects) {
  fs::rename(shims_ / "nvidia-smi", dir_.path() / "nvidia-smi");
  auto built = open_tool(std::nullopt);
  Workspace* w = built->workspace;
  settings::update_settings(*w->settings(), [](settings::AppSettings& s) {
    settings::set_sidebar_tool(s.sidebar_tools, settings::SidebarTool::Gpu, true);
  });
  ui::dispatch_action(
      w, ui::ActionValue(app::make_action(app::ActionId::ToggleTool, app::ToolChoice{settings::SidebarTool::Gpu})));
  gpu::GpuPanel* panel = nullptr;
  ASSERT_TRUE(wait_for([&] { return (panel = gpu_panel(*w->chrome().tool_sidebar())) != nullptr; }, 5000));
  const auto message = [&] {
    auto* line = ui::find_element<QLabel>(panel, "gpu-message");
    return line ? line->text() : QString();
  };
  ASSERT_TRUE(wait_for([&] { return message() == i18n::localize("gpu.panel.no_tools"); })) << server_.log();
  EXPECT_FALSE(gpu::testing::reading(*panel));

  fs::rename(dir_.path() / "nvidia-smi", shims_ / "nvidia-smi");
  auto& view = w->terminal_panel(1)->view();
  const auto session = view.engine().generation();
  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ReconnectTerminal, app::RecordId{1})));
  ASSERT_TRUE(wait_for([&] {
    return view.engine().generation() != session &&
           view.engine().lifecycle().state == terminal::LifecycleState::Running;
  })) << server_.log();
  EXPECT_TRUE(wait_for([&] { return ui::find_element<QWidget>(panel, "gpu-device:1") != nullptr; }))
      << message().toStdString();
}

// The panel follows the terminal its group shows while another group's tab is the active
// one (the split that broadcast makes): End process acts on the host the panel shows.
TEST_F(ToolPanelHost, EndProcessActsOnTheTerminalThePanelShows) {
  testsupport::ChildProcess sleeper({*testsupport::find_program("sleep"), "602"});
  const auto pid = static_cast<std::uint32_t>(sleeper.pid());
  auto built = open_tool(settings::SidebarTool::Processes);
  Workspace* w = built->workspace;
  processes::ProcessPanel* panel = nullptr;
  ASSERT_TRUE(wait_for([&] { return (panel = process_panel(*w->chrome().tool_sidebar())) != nullptr; }, 5000));
  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::OpenSettings)));
  QWidget* settings_tab = w->dock_tabs().panels().settings_tab();
  ASSERT_NE(settings_tab, nullptr);
  w->dock()->move_panel(settings_tab, w->dock()->group_of(w->terminal_panel(1)), DropZone::Right);
  ASSERT_EQ(w->dock()->groups().size(), 2u);
  // The terminal clicked, then the settings beside it.
  w->dock_tabs().activate({app::TabKind::RemoteTerminal, 1});
  w->dock_tabs().activate({app::TabKind::Settings, 0});
  ASSERT_TRUE(wait_for([&] { return w->active_tab() && w->active_tab()->kind == app::TabKind::Settings; }, 5000));
  EXPECT_EQ(w->chrome().tool_sidebar()->target().tab_key, 1u) << "the panel still shows the host";

  auto* rows = panel->findChild<QAbstractItemView*>("processes-rows");
  ASSERT_TRUE(rows);
  const auto card_of = [&](std::uint32_t wanted) -> std::optional<QPoint> {
    for (int i = 0; i < rows->model()->rowCount(); ++i) {
      const QModelIndex index = rows->model()->index(i, 0);
      if (index.data(Qt::UserRole + 1).toUInt() != wanted) continue;
      rows->scrollTo(index);
      return rows->visualRect(index).center();
    }
    return std::nullopt;
  };
  ASSERT_TRUE(wait_for([&] { return card_of(pid).has_value(); }));
  const auto at = card_of(pid);
  QContextMenuEvent press(QContextMenuEvent::Mouse, *at, rows->viewport()->mapToGlobal(*at));
  QApplication::sendEvent(rows->viewport(), &press);
  QMenu* menu = shown_menu(panel, "processes-menu");
  ASSERT_TRUE(menu);
  QAction* kill = menu_entry(menu, "processes-menu-kill");
  ASSERT_TRUE(kill);
  kill->trigger();
  menu->close();
  ASSERT_TRUE(wait_for([] { return visible_dialog("confirm-dialog") != nullptr; }, 10000));
  QTest::mouseClick(ui::find_element<QWidget>(visible_dialog("confirm-dialog"), "confirm"), Qt::LeftButton);
  EXPECT_TRUE(wait_for([&] { return !sleeper.running(); }));
}

// Refresh reads the file again, a row's run mark runs its command in the terminal as it is
// stored, a click types it, the menu copies it, and another file chosen is read.
TEST_F(ToolPanelHost, TheHistoryToolsControlsReachTheTerminalAndTheHost) {
  const fs::path typed = dir_.path() / "typed";
  const fs::path clicked = dir_.path() / "clicked";
  const fs::path after = dir_.path() / "after";
  const std::string first = "echo first-entry > " + clicked.string();
  // Bash's file is read first: the session's shell is bash.
  std::ofstream(remote_home_ / ".bash_history") << first << "\n";
  std::ofstream(remote_home_ / ".zsh_history") << ": 100:0;echo from-zsh\n: 200:0;cd /tmp\\\nls\n";
  auto built = open_tool(settings::SidebarTool::History);
  Workspace* w = built->workspace;
  history::HistoryPanel* panel = nullptr;
  ASSERT_TRUE(wait_for([&] { return (panel = history_panel(*w->chrome().tool_sidebar())) != nullptr; }, 5000));
  auto* rows = ui::find_element<shared::ListView>(panel, "history-entries");
  ASSERT_TRUE(rows);
  const auto listed = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < rows->model()->rowCount(); ++i)
      out.push_back(rows->model()->index(i, 0).data(history::CommandRole).toString().toStdString());
    return out;
  };
  using Listed = std::vector<std::string>;
  ASSERT_TRUE(wait_for([&] { return listed() == Listed{first}; })) << server_.log();

  // A command that turns its own text around; what runs is what the file holds.
  const std::string turned = "echo 'a\u202Eb' > " + typed.string();
  std::ofstream(remote_home_ / ".bash_history", std::ios::app) << turned << "\n";
  QTest::mouseClick(ui::find_element<QWidget>(panel, "history-refresh"), Qt::LeftButton);
  ASSERT_TRUE(wait_for([&] { return listed() == Listed{turned, first}; }));

  const auto row_rect = [&](int row) { return rows->visualRect(rows->model()->index(row, 0)); };
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, history::HistoryRowDelegate::run_mark(row_rect(0)).center());
  EXPECT_TRUE(wait_for([&] { return file_text(typed) == "a\u202Eb\n"; }));

  // The menu of the row under the pointer copies its command.
  const QPoint second = row_rect(1).center();
  QContextMenuEvent menu_event(QContextMenuEvent::Mouse, second, rows->viewport()->mapToGlobal(second));
  QApplication::sendEvent(rows->viewport(), &menu_event);
  QMenu* menu = shown_menu(panel, "history-row-menu");
  ASSERT_TRUE(menu);
  QAction* copy = menu_entry(menu, "history-menu-copy");
  ASSERT_TRUE(copy);
  QApplication::clipboard()->clear();
  copy->trigger();
  menu->close();
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(first));

  // A click on the row's text types it at the prompt without running it: the line is
  // then wiped and a command typed after it runs alone, so a run the click started would
  // have made its file first.
  auto& view = w->terminal_panel(1)->view();
  EXPECT_EQ(screen_text(view).find("echo first-entry"), std::string::npos);
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, second - QPoint(row_rect(1).width() / 4, 0));
  EXPECT_TRUE(wait_for([&] { return screen_text(view).find(first) != std::string::npos; }));
  view.engine().write_input(std::string("\x15") + "echo next > " + after.string() + "\r");
  ASSERT_TRUE(wait_for([&] { return file_text(after) == "next\n"; }));
  EXPECT_FALSE(fs::exists(clicked)) << "the click ran the command";

  // The file menu offers each shell's file; the one chosen is read from then on.
  QTest::mouseClick(ui::find_element<shared::Button>(panel, "history-file"), Qt::LeftButton);
  QMenu* files = shown_menu(panel, "history-file-menu");
  ASSERT_TRUE(files);
  const auto entries = files->actions();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_TRUE(entries[0]->isChecked());
  EXPECT_FALSE(entries[1]->isChecked());
  entries[1]->trigger();
  files->close();
  ASSERT_TRUE(wait_for([&] { return listed() == Listed{"cd /tmp\nls", "echo from-zsh"}; }));

  // A command of two lines is copied with its line break.
  QContextMenuEvent again(QContextMenuEvent::Mouse, row_rect(0).center(),
                          rows->viewport()->mapToGlobal(row_rect(0).center()));
  QApplication::sendEvent(rows->viewport(), &again);
  menu = shown_menu(panel, "history-row-menu");
  ASSERT_TRUE(menu);
  menu_entry(menu, "history-menu-copy")->trigger();
  menu->close();
  EXPECT_EQ(QApplication::clipboard()->text(), "cd /tmp\nls");
}

// The list's menu acts on the card it was opened on: Details opens that process's window,
// Kill asks and ends it.
TEST_F(ToolPanelHost, TheProcessListsMenuReachesTheHost) {
  testsupport::ChildProcess sleeper({*testsupport::find_program("sleep"), "600"});
  testsupport::ChildProcess other({*testsupport::find_program("sleep"), "601"});
  const auto pid = static_cast<std::uint32_t>(sleeper.pid());
  auto built = open_tool(settings::SidebarTool::Processes);
  Workspace* w = built->workspace;
  processes::ProcessPanel* panel = nullptr;
  ASSERT_TRUE(wait_for([&] { return (panel = process_panel(*w->chrome().tool_sidebar())) != nullptr; }, 5000));
  auto* rows = panel->findChild<QAbstractItemView*>("processes-rows");
  ASSERT_TRUE(rows);
  const auto card_of = [&](std::uint32_t wanted) -> std::optional<QPoint> {
    for (int i = 0; i < rows->model()->rowCount(); ++i) {
      const QModelIndex index = rows->model()->index(i, 0);
      if (index.data(Qt::UserRole + 1).toUInt() != wanted) continue;
      rows->scrollTo(index);
      return rows->visualRect(index).center();
    }
    return std::nullopt;
  };
  ASSERT_TRUE(wait_for([&] { return card_of(pid).has_value() && card_of(other.pid()).has_value(); }));
  const auto choose = [&](const char* entry) {
    const auto at = card_of(pid);
    ASSERT_TRUE(at);
    QContextMenuEvent press(QContextMenuEvent::Mouse, *at, rows->viewport()->mapToGlobal(*at));
    QApplication::sendEvent(rows->viewport(), &press);
    QMenu* menu = shown_menu(panel, "processes-menu");
    ASSERT_TRUE(menu);
    QAction* action = menu_entry(menu, entry);
    ASSERT_TRUE(action) << entry;
    action->trigger();
    menu->close();
  };
  choose("processes-menu-details");
  ASSERT_TRUE(wait_for([] { return visible_dialog("process-details-dialog") != nullptr; }, 10000));
  QPointer<shared::Dialog> details = visible_dialog("process-details-dialog");
  auto* who = ui::find_element<QLabel>(details, "process-who");
  ASSERT_TRUE(who);
  EXPECT_TRUE(who->text().startsWith(QString("PID %1 ").arg(pid))) << who->text().toStdString();
  details->cancel();
  ASSERT_TRUE(wait_for([&] { return shared::testing::closed(details); }, 5000));

  choose("processes-menu-kill");
  ASSERT_TRUE(wait_for([] { return visible_dialog("confirm-dialog") != nullptr; }, 10000));
  QTest::mouseClick(ui::find_element<QWidget>(visible_dialog("confirm-dialog"), "confirm"), Qt::LeftButton);
  EXPECT_TRUE(wait_for([&] { return !sleeper.running(); }));
  EXPECT_TRUE(other.running()) << "only the card the menu was opened on";
}

// Each tmux control acts on the host's tmux: Kill (by the session's id, whatever its name
// holds), Attach typed into the terminal, Detach, New and Rename through their dialog, and
// Refresh reads again.
TEST_F(ToolPanelHost, TheTmuxToolsControlsReachTheHostsTmux) {
  const std::string turned = "evil\u202Egnp_exe";
  ASSERT_EQ(tmux({"new-session", "-d", "-s", "train", "sleep 1000"}).exit_code, 0);
  ASSERT_EQ(tmux({"new-session", "-d", "-s", turned, "sleep 1000"}).exit_code, 0);
  const auto sessions = [&] { return tmux_lines({"list-sessions", "-F", "#{session_name}"}); };
  const auto clients = [&] { return tmux_lines({"list-clients", "-F", "#{session_name}"}); };
  auto built = open_tool(settings::SidebarTool::Tmux);
  Workspace* w = built->workspace;
  tmux::TmuxPanel* panel = nullptr;
  ASSERT_TRUE(wait_for([&] { return (panel = tmux_panel(*w->chrome().tool_sidebar())) != nullptr; }, 5000));
  const auto find = [&](const std::string& id) { return ui::find_element<QWidget>(panel, id); };
  const auto click = [&](const std::string& id) {
    QWidget* target = nullptr;
    ASSERT_TRUE(wait_for([&] { return (target = find(id)) && target->isEnabled(); }, 10000)) << id;
    QTest::mouseClick(target, Qt::LeftButton);
  };
  const auto name_it = [&](const QString& name) {
    ASSERT_TRUE(wait_for([] { return visible_dialog("tmux-name-dialog") != nullptr; }, 10000));
    shared::Dialog* d = visible_dialog("tmux-name-dialog");
    auto* input = ui::find_element<shared::TextInput>(d, "tmux-session-name");
    ASSERT_TRUE(input);
    input->setText(name);
    QWidget* save = ui::find_element<QWidget>(d, "commit");
    if (!save) save = ui::find_element<QWidget>(d, "confirm");
    ASSERT_TRUE(save);
    QTest::mouseClick(save, Qt::LeftButton);
  };
  ASSERT_TRUE(wait_for([&] { return find("tmux-session:train") && find("tmux-session:" + turned); })) << server_.log();

  click("tmux-kill:" + turned);
  ASSERT_TRUE(wait_for([] { return visible_dialog("confirm-dialog") != nullptr; }, 10000));
  QTest::mouseClick(ui::find_element<QWidget>(visible_dialog("confirm-dialog"), "confirm"), Qt::LeftButton);
  EXPECT_TRUE(wait_for([&] { return sessions() == "train\n"; })) << sessions();
  EXPECT_TRUE(wait_for([&] { return !find("tmux-session:" + turned); }));

  // Outside tmux, Attach types the command: the terminal becomes the session's client.
  click("tmux-attach:train");
  ASSERT_TRUE(wait_for([&] { return clients() == "train\n"; })) << clients();
  // Detach is offered once the panel has read the terminal inside the session.
  click("tmux-detach");
  EXPECT_TRUE(wait_for([&] { return clients().empty(); })) << clients();

  // The panel reads again after a command, then not until asked.
  ASSERT_TRUE(
      wait_for([&] { return !tmux::testing::loading(*panel) && !find("tmux-current") && find("tmux-session:train"); }));
  ASSERT_EQ(tmux({"new-session", "-d", "-s", "extra", "sleep 1000"}).exit_code, 0);
  QCoreApplication::processEvents();
  EXPECT_FALSE(find("tmux-session:extra"));
  click("tmux-refresh");
  EXPECT_TRUE(wait_for([&] { return find("tmux-session:extra") != nullptr; }));

  click("tmux-rename:extra");
  ASSERT_NO_FATAL_FAILURE(name_it("renamed"));
  EXPECT_TRUE(wait_for([&] { return sessions() == "renamed\ntrain\n"; })) << sessions();
  EXPECT_TRUE(wait_for([&] { return find("tmux-session:renamed") != nullptr; }));

  click("tmux-new");
  ASSERT_NO_FATAL_FAILURE(name_it("fresh"));
  EXPECT_TRUE(wait_for([&] { return clients() == "fresh\n"; })) << sessions() << clients();
}

// With another group's tab active, the tmux and history panels' actions act on the terminal
// they show: Kill ends that host's session, Attach is typed into that terminal, and the
// history file chosen is that host's.
TEST_F(ToolPanelHost, TmuxAndHistoryActionsActOnTheTerminalThePanelsShow) {
  ASSERT_EQ(tmux({"new-session", "-d", "-s", "train", "sleep 1000"}).exit_code, 0);
  ASSERT_EQ(tmux({"new-session", "-d", "-s", "spare", "sleep 1000"}).exit_code, 0);
  std::ofstream(remote_home_ / ".bash_history") << "echo from-bash\n";
  std::ofstream(remote_home_ / ".zsh_history") << ": 100:0;echo from-zsh\n";
  const auto sessions = [&] { return tmux_lines({"list-sessions", "-F", "#{session_name}"}); };
  const auto clients = [&] { return tmux_lines({"list-clients", "-F", "#{session_name}"}); };
  auto built = open_tool(settings::SidebarTool::Tmux);
  Workspace* w = built->workspace;
  tmux::TmuxPanel* panel = nullptr;
  ASSERT_TRUE(wait_for([&] { return (panel = tmux_panel(*w->chrome().tool_sidebar())) != nullptr; }, 5000));
  ASSERT_NO_FATAL_FAILURE(put_settings_beside_terminal(*w));
  const auto click = [&](QWidget* root, const std::string& id) {
    QWidget* target = nullptr;
    ASSERT_TRUE(wait_for([&] { return (target = ui::find_element<QWidget>(root, id)) && target->isEnabled(); }, 10000))
        << id;
    QTest::mouseClick(target, Qt::LeftButton);
  };

  ASSERT_NO_FATAL_FAILURE(click(panel, "tmux-kill:spare"));
  ASSERT_TRUE(wait_for([] { return visible_dialog("confirm-dialog") != nullptr; }, 10000));
  QTest::mouseClick(ui::find_element<QWidget>(visible_dialog("confirm-dialog"), "confirm"), Qt::LeftButton);
  EXPECT_TRUE(wait_for([&] { return sessions() == "train\n"; })) << sessions();
  ASSERT_TRUE(wait_for(
      [&] { return !tmux::testing::loading(*panel) && !ui::find_element<QWidget>(panel, "tmux-session:spare"); }));
  ASSERT_NO_FATAL_FAILURE(click(panel, "tmux-attach:train"));
  EXPECT_TRUE(wait_for([&] { return clients() == "train\n"; })) << clients();
  ASSERT_NO_FATAL_FAILURE(click(panel, "tmux-detach"));
  EXPECT_TRUE(wait_for([&] { return clients().empty(); })) << clients();

  ui::dispatch_action(
      w, ui::ActionValue(app::make_action(app::ActionId::ToggleTool, app::ToolChoice{settings::SidebarTool::History})));
  history::HistoryPanel* history = nullptr;
  ASSERT_TRUE(wait_for([&] { return (history = history_panel(*w->chrome().tool_sidebar())) != nullptr; }, 5000));
  auto* rows = ui::find_element<shared::ListView>(history, "history-entries");
  ASSERT_TRUE(rows);
  const auto first_listed = [&] {
    return rows->model()->rowCount() > 0
               ? rows->model()->index(0, 0).data(history::CommandRole).toString().toStdString()
               : std::string();
  };
  ASSERT_TRUE(wait_for([&] { return first_listed() == "echo from-bash"; })) << first_listed();
  ASSERT_NO_FATAL_FAILURE(click(history, "history-file"));
  QMenu* files = shown_menu(history, "history-file-menu");
  ASSERT_TRUE(files);
  ASSERT_EQ(files->actions().size(), 2);
  files->actions()[1]->trigger();
  files->close();
  EXPECT_TRUE(wait_for([&] { return first_listed() == "echo from-zsh"; })) << first_listed();
  EXPECT_EQ(w->active_tab()->kind, app::TabKind::Settings);
}

// The terminal left its tmux session by reconnecting: the panel reads again by itself and
// no longer holds the terminal inside the session, whose Detach would act on a tty of the
// connection before.
TEST_F(ToolPanelHost, TheTmuxToolReadsAgainWhenItsTerminalReconnects) {
  ASSERT_EQ(tmux({"new-session", "-d", "-s", "train", "sleep 1000"}).exit_code, 0);
  const auto clients = [&] { return tmux_lines({"list-clients", "-F", "#{session_name}"}); };
  auto built = open_tool(settings::SidebarTool::Tmux);
  Workspace* w = built->workspace;
  tmux::TmuxPanel* panel = nullptr;
  ASSERT_TRUE(wait_for([&] { return (panel = tmux_panel(*w->chrome().tool_sidebar())) != nullptr; }, 5000));
  const auto find = [&](const std::string& id) { return ui::find_element<QWidget>(panel, id); };
  ASSERT_TRUE(wait_for([&] { return find("tmux-attach:train") && find("tmux-attach:train")->isEnabled(); }))
      << server_.log();
  QTest::mouseClick(find("tmux-attach:train"), Qt::LeftButton);
  ASSERT_TRUE(wait_for([&] { return clients() == "train\n"; })) << clients();
  ASSERT_TRUE(wait_for([&] { return find("tmux-current") != nullptr; }));

  auto& view = w->terminal_panel(1)->view();
  const auto session = view.engine().generation();
  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ReconnectTerminal, app::RecordId{1})));
  ASSERT_TRUE(wait_for([&] {
    return view.engine().generation() != session &&
           view.engine().lifecycle().state == terminal::LifecycleState::Running;
  })) << server_.log();
  ASSERT_TRUE(wait_for([&] { return clients().empty(); })) << clients();
  EXPECT_TRUE(
      wait_for([&] { return !tmux::testing::loading(*panel) && !find("tmux-current") && find("tmux-session:train"); }));
  auto* detach = find("tmux-detach");
  EXPECT_TRUE(!detach || !detach->isEnabled());
}

// Each terminal's broadcast box, clicked in its tab, includes or leaves out that terminal.
TEST_F(ToolPanelHost, TheBroadcastBoxesReachTheWorkspace) {
  auto built = open_tool(std::nullopt);
  Workspace* w = built->workspace;
  w->open_local_terminal_tab(w->start_local_shell());
  ASSERT_NE(w->local_terminal_panel(1), nullptr);
  auto& local = w->local_terminal_panel(1)->view();
  auto& remote = w->terminal_panel(1)->view();
  ASSERT_TRUE(wait_for([&] { return local.engine().lifecycle().state == terminal::LifecycleState::Running; }));
  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ToggleTerminalBroadcast)));
  ASSERT_TRUE(w->broadcast().active());
  const auto box = [&](const char* id) -> QWidget* {
    for (auto* found : w->findChildren<QWidget*>(id))
      if (found->isVisible()) return found;
    return nullptr;
  };
  for (const char* id : {"broadcast-remote-1", "broadcast-local-1"}) {
    ASSERT_TRUE(wait_for([&] { return box(id) && box(id)->isEnabled(); }, 10000)) << id;
    QTest::mouseClick(box(id), Qt::LeftButton);
  }
  ASSERT_EQ(w->broadcast().targets().size(), 2u);
  EXPECT_TRUE(w->send_compose_text("echo pair-$((4*5))", true));
  const auto shows = [](terminal::TerminalView& view) {
    return screen_text(view).find("pair-20") != std::string::npos;
  };
  EXPECT_TRUE(wait_for([&] { return shows(local) && shows(remote); }, 10000));
  QTest::mouseClick(box("broadcast-local-1"), Qt::LeftButton);
  EXPECT_EQ(w->broadcast().targets().size(), 1u);
}

// The key of the model service lives in a keychain on a private session bus.
class AssistantTool : public ToolPanelHost {
 protected:
  static void SetUpTestSuite() { keyring_ = new testsupport::PrivateKeyring(); }
  static void TearDownTestSuite() {
    delete keyring_;
    keyring_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(keyring_->ready());
    ToolPanelHost::SetUp();
  }
  // The loopback model service saved, the assistant on, and its panel open in the sidebar;
  // null when the panel does not come.
  assistant::qt::AssistantPanel* open_assistant(Workspace& w) {
    w.hosts()->update([&](hosts::HostData& d) {
      return hosts::add_ai_provider(d,
                                    {"Loopback", hosts::ProviderProtocol::OpenAi, model_.url("/v1"), {"m1", "m2"}, {}});
    });
    settings::update_settings(*w.settings(), [](settings::AppSettings& s) {
      s.assistant.enabled = true;
      s.assistant.approval = settings::AssistantApproval::Ask;
    });
    ui::dispatch_action(&w, ui::ActionValue(app::make_action(app::ActionId::ToggleTool,
                                                             app::ToolChoice{settings::SidebarTool::Assistant})));
    assistant::qt::AssistantPanel* panel = nullptr;
    const bool shown = wait_for(
        [&] {
          panel = dynamic_cast<assistant::qt::AssistantPanel*>(
              tool_panel_of(*w.chrome().tool_sidebar(), settings::SidebarTool::Assistant));
          return panel && panel->front_chat();
        },
        10000);
    return shown ? panel : nullptr;
  }

  inline static testsupport::PrivateKeyring* keyring_ = nullptr;
  // Before the workspace: its client's kept connections close first.
  testsupport::FakeProvider model_;
};

// Chat Completions' stream of an answer.
testsupport::FakeReply answer(const std::string& text) {
  return testsupport::FakeReply::events({R"({"choices":[{"index":0,"delta":{"content":")" + text + R"("}}]})",
                                         R"({"choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})", "[DONE]"});
}

// A run_command call in Chat Completions' stream.
testsupport::FakeReply command_call(const std::string& id, const std::string& command) {
  const std::string arguments = assistant::Json(assistant::Json{{"command", command}}.dump()).dump();
  return testsupport::FakeReply::events(
      {R"({"choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"id":")" + id +
           R"(","type":"function","function":{"name":"run_command","arguments":)" + arguments + "}}]}}]}",
       R"({"choices":[{"index":0,"delta":{},"finish_reason":"tool_calls"}]})", "[DONE]"});
}

// Each control of the panel, by click, key or menu, reaches the panel through the
// workspace: a message is sent and answered, a model chosen is the one asked, a call's
// Run runs it on the host (Run always for good), Deny and Insert answer it, its header
// folds, Stop ends a turn, the menus set where calls run and (after the workspace asks)
// full access, Copy fills the clipboard, and New and the history switch the conversation.
TEST_F(AssistantTool, ThePanelsControlsReachItThroughTheWorkspace) {
  auto built = open_tool(std::nullopt);
  Workspace* w = built->workspace;
  assistant::qt::AssistantPanel* const panel = open_assistant(*w);
  ASSERT_TRUE(panel);
  const auto find = [&](const std::string& id) -> QWidget* {
    for (auto* found : panel->findChildren<QWidget*>(QString::fromStdString(id)))
      if (found->isVisibleTo(panel)) return found;
    return nullptr;
  };
  const auto press = [&](const std::string& id) {
    auto* button = qobject_cast<QAbstractButton*>(find(id));
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
  };
  const auto label_text = [&](const std::string& id) {
    auto* label = qobject_cast<QLabel*>(find(id));
    return label ? label->text() : QStringLiteral("<missing>");
  };
  const auto button_text = [&](const std::string& id) {
    auto* button = qobject_cast<QAbstractButton*>(find(id));
    return button ? button->text() : QStringLiteral("<missing>");
  };
  const auto answered = [&](const QString& text) {
    for (auto* view : panel->findChildren<shared::MarkdownView*>())
      if (view->isVisibleTo(panel) && view->objectName().startsWith("assistant-text-") &&
          view->toPlainText().trimmed() == text)
        return true;
    return false;
  };
  const auto idle = [&] { return panel->front_chat() && panel->front_chat()->idle(); };
  const auto asking = [&] {
    for (const auto& r : assistant::build_chat_rows(*panel->front_chat()))
      if (const auto* c = std::get_if<assistant::row::Call>(&r); c && c->call.asking) return c->call.id;
    return std::string();
  };
  const auto open_menu = [&](const std::string& button, const char* id) -> QMenu* {
    press(button);
    return shown_menu(panel, id);
  };
  w->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w->window()));

  // Enter in the composer sends; the model chosen from the menu is the one asked.
  QMenu* models = open_menu("assistant-model", "assistant-model-menu");
  ASSERT_TRUE(models);
  QAction* second = nullptr;
  for (QAction* a : models->actions())
    if (a->text() == "m2") second = a;
  ASSERT_TRUE(second);
  second->trigger();
  models->close();
  EXPECT_EQ(button_text("assistant-model"), "m2");
  model_.push(answer("The disk is full."));
  assistant::testing::composer(*panel)->setFocus();
  QTest::keyClicks(assistant::testing::composer(*panel), "why?");
  QTest::keyClick(assistant::testing::composer(*panel), Qt::Key_Return);
  ASSERT_TRUE(wait_for([&] { return idle() && answered("The disk is full."); }));
  ASSERT_EQ(model_.requests().size(), 1u);
  EXPECT_NE(model_.requests()[0].body.find(R"("model":"m2")"), std::string::npos);

  // The message menu's Copy.
  QWidget* first_answer = find("assistant-text-1");
  ASSERT_TRUE(first_answer);
  auto* list = dynamic_cast<shared::MessageScroller*>(
      find("assistant-messages-" + std::to_string(panel->front_chat()->context.key)));
  ASSERT_TRUE(list);
  QWidget* area = list->viewport();
  const QPoint at = first_answer->mapTo(area, QPoint(4, 4));
  QWidget* under = area->childAt(at) ? area->childAt(at) : area;
  QContextMenuEvent menu_event(QContextMenuEvent::Mouse, under->mapFrom(area, at), area->mapToGlobal(at));
  QApplication::sendEvent(under, &menu_event);
  QMenu* copy_menu = shown_menu(panel, "assistant-message-menu");
  ASSERT_TRUE(copy_menu);
  QApplication::clipboard()->clear();
  copy_menu->actions().at(1)->trigger();
  copy_menu->close();
  EXPECT_EQ(QApplication::clipboard()->text(), "The disk is full.");

  // Run runs the call on the host and its output goes back; its header folds its details.
  model_.push(command_call("call_1", "echo hi-from-$((6*7))"));
  model_.push(answer("All done."));
  assistant::testing::composer(*panel)->setFocus();
  QTest::keyClicks(assistant::testing::composer(*panel), "run it");
  press("assistant-send");
  std::string id;
  ASSERT_TRUE(wait_for([&] { return !(id = asking()).empty() && find("assistant-run-" + id); }));
  press("assistant-run-" + id);
  ASSERT_TRUE(wait_for([&] { return idle() && answered("All done."); }));
  ASSERT_EQ(model_.requests().size(), 3u);
  EXPECT_NE(model_.requests()[2].body.find("hi-from-42"), std::string::npos) << "the real output went back";
  EXPECT_FALSE(find("assistant-call-detail-" + id));
  QTest::mouseClick(find("assistant-call-" + id), Qt::LeftButton);
  EXPECT_TRUE(find("assistant-call-detail-" + id));

  // Run always: the same command, asked for again, runs without a question.
  fs::create_directories(dir_.path() / "listed" / "listed-marker");
  const std::string again = "ls " + (dir_.path() / "listed").string();
  model_.push(command_call("call_4", again));
  model_.push(answer("Ran it."));
  model_.push(command_call("call_5", again));
  model_.push(answer("Ran it again."));
  ASSERT_TRUE(panel->send_message("once"));
  ASSERT_TRUE(wait_for([&] { return !(id = asking()).empty() && find("assistant-run-always-" + id); }));
  press("assistant-run-always-" + id);
  ASSERT_TRUE(wait_for([&] { return idle() && answered("Ran it."); }));
  ASSERT_TRUE(panel->send_message("twice"));
  ASSERT_TRUE(wait_for([&] { return idle() && answered("Ran it again."); })) << "no click answers this one";
  ASSERT_EQ(model_.requests().size(), 7u);
  EXPECT_NE(model_.requests()[6].body.find("listed-marker"), std::string::npos);

  // Deny by its key; Insert types the command into the terminal.
  auto& view = w->terminal_panel(1)->view();
  for (const bool deny : {true, false}) {
    SCOPED_TRACE(deny ? "deny" : "insert");
    const std::string command = deny ? "echo never-run" : "echo typed-by-insert";
    model_.push(command_call(deny ? "call_2" : "call_3", command));
    model_.push(answer(deny ? "Declined, then." : "Inserted, then."));
    assistant::testing::composer(*panel)->setFocus();
    QTest::keyClicks(assistant::testing::composer(*panel), "next");
    QTest::keyClick(assistant::testing::composer(*panel), Qt::Key_Return,
                    Qt::ControlModifier);  // sends as Enter does
    ASSERT_TRUE(wait_for([&] { return !(id = asking()).empty() && find("assistant-deny-" + id); }));
    if (deny) {
      find("assistant-deny-" + id)->setFocus();
      QTest::keyClick(find("assistant-deny-" + id), Qt::Key_Space);
    } else {
      press("assistant-insert-" + id);
    }
    ASSERT_TRUE(wait_for([&] { return idle() && answered(deny ? "Declined, then." : "Inserted, then."); }));
    if (deny) {
      EXPECT_EQ(screen_text(view).find(command), std::string::npos);
    }
  }
  EXPECT_TRUE(wait_for([&] { return screen_text(view).find("echo typed-by-insert") != std::string::npos; }));

  // Stop ends a turn whose answer stalls.
  auto stall = testsupport::FakeReply::events({R"({"choices":[{"index":0,"delta":{"content":"half"}}]})"});
  stall.end = testsupport::FakeReply::End::Stall;
  model_.push(std::move(stall));
  ASSERT_TRUE(panel->send_message("wait"));
  ASSERT_TRUE(wait_for([&] { return find("assistant-stop") != nullptr && find("assistant-streaming") != nullptr; }));
  press("assistant-stop");
  ASSERT_TRUE(wait_for(idle));

  // Where calls run; full access only once the workspace's question is answered.
  QMenu* places = open_menu("assistant-run-in", "assistant-run-in-menu");
  ASSERT_TRUE(places);
  places->actions().at(1)->trigger();
  places->close();
  EXPECT_EQ(panel->front_chat()->run_in, assistant::RunIn::Terminal);
  EXPECT_EQ(button_text("assistant-run-in"), "In the terminal");
  QMenu* approvals = open_menu("assistant-approval", "assistant-approval-menu");
  ASSERT_TRUE(approvals);
  for (int i = 0; i < 3; ++i) QTest::keyClick(approvals, Qt::Key_Down);
  QTest::keyClick(approvals, Qt::Key_Return);
  ASSERT_TRUE(wait_for([] { return visible_dialog("confirm-dialog") != nullptr; }, 10000));
  EXPECT_EQ(panel->front_chat()->approval, assistant::ApprovalMode::Ask) << "nothing changes before the answer";
  QTest::mouseClick(ui::find_element<QWidget>(visible_dialog("confirm-dialog"), "confirm"), Qt::LeftButton);
  EXPECT_TRUE(wait_for([&] { return panel->front_chat()->approval == assistant::ApprovalMode::FullAccess; }));

  // New starts an empty conversation; the history brings the stored one back.
  ASSERT_TRUE(panel->front_chat()->conversation);
  const std::string stored = panel->front_chat()->conversation->public_id;
  press("assistant-new");
  EXPECT_FALSE(panel->front_chat()->conversation);
  EXPECT_EQ(label_text("assistant-title"), "New conversation");
  ASSERT_TRUE(wait_for([&] { return find("assistant-history") && find("assistant-history")->isEnabled(); }));
  QMenu* history = open_menu("assistant-history", "assistant-history-menu");
  ASSERT_TRUE(history);
  QAction* entry = menu_entry(history, ("assistant-conversation-" + stored).c_str());
  ASSERT_TRUE(entry);
  entry->trigger();
  history->close();
  EXPECT_TRUE(wait_for([&] {
    const auto& open = panel->front_chat()->conversation;
    return open && open->public_id == stored;
  }));
  EXPECT_EQ(label_text("assistant-title"), "why?");
}

// Closing the window ends the panel's sessions before the assistant's thread drains: the
// turn in flight is kept with what came and the stop's notice.
TEST_F(AssistantTool, ClosingTheWindowKeepsTheTurnInFlight) {
  auto built = open_tool(std::nullopt);
  Workspace* w = built->workspace;
  assistant::qt::AssistantPanel* const panel = open_assistant(*w);
  ASSERT_TRUE(panel);
  const std::shared_ptr<assistant::ConversationStore> conversations = conversations_of(*w);
  ASSERT_TRUE(conversations);
  auto stall = testsupport::FakeReply::events({R"({"choices":[{"index":0,"delta":{"content":"half"}}]})"});
  stall.end = testsupport::FakeReply::End::Stall;
  model_.push(std::move(stall));
  ASSERT_TRUE(panel->send_message("wait"));
  ASSERT_TRUE(wait_for([&] { return panel->findChild<QWidget*>("assistant-streaming") != nullptr; }));
  ASSERT_TRUE(panel->front_chat()->conversation);
  const std::string id = panel->front_chat()->conversation->public_id;

  built.reset();

  auto messages = conversations->load_conversation_messages(id);
  ASSERT_TRUE(messages);
  ASSERT_EQ(messages->size(), 2u);
  EXPECT_EQ(messages->back().parts,
            (std::vector<assistant::Part>{assistant::part::Text{"half"},
                                          assistant::part::Notice{assistant::NoticeKind::Stopped}}));
}

// An answer long enough to come in several pieces: Copy message on a piece amid it copies
// the whole answer to the clipboard.
TEST_F(AssistantTool, CopyMessageOnAPieceCopiesTheWholeAnswer) {
  auto built = open_tool(std::nullopt);
  Workspace* w = built->workspace;
  assistant::qt::AssistantPanel* const panel = open_assistant(*w);
  ASSERT_TRUE(panel);
  const auto find = [&](const std::string& id) -> QWidget* {
    for (auto* found : panel->findChildren<QWidget*>(QString::fromStdString(id)))
      if (found->isVisibleTo(panel)) return found;
    return nullptr;
  };
  const auto idle = [&] { return panel->front_chat() && panel->front_chat()->idle(); };
  w->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w->window()));

  std::string long_answer;
  while (long_answer.size() < 14000) long_answer += "The journal says why the service stopped. ";
  long_answer.pop_back();
  model_.push(answer(long_answer));
  assistant::testing::composer(*panel)->setFocus();
  QTest::keyClicks(assistant::testing::composer(*panel), "and then?");
  QTest::keyClick(assistant::testing::composer(*panel), Qt::Key_Return);
  shared::MessageScroller* list = nullptr;
  ASSERT_TRUE(wait_for([&] {
    list = dynamic_cast<shared::MessageScroller*>(
        find("assistant-messages-" + std::to_string(panel->front_chat()->context.key)));
    return idle() && list;
  }));
  QWidget* area = list->viewport();
  const auto piece_rows = [&] {
    std::vector<int> rows;
    for (int i = 0; i < list->count(); ++i) {
      QWidget* row = list->row(i);
      auto* view = row ? row->findChild<shared::MarkdownView*>() : nullptr;
      const std::string shown = view ? view->toPlainText().trimmed().toStdString() : std::string();
      if (shown.size() > 100 && long_answer.find(shown) != std::string::npos) rows.push_back(i);
    }
    return rows;
  };
  ASSERT_TRUE(wait_for([&] { return idle() && !piece_rows().empty(); }));
  // Rows out of reach are let go: the pieces are found by scrolling through the list.
  auto* bar = list->verticalScrollBar();
  std::set<int> seen;
  for (int v = 0;; v += 50) {
    bar->setValue(std::min(v, bar->maximum()));
    QCoreApplication::processEvents();
    for (const int i : piece_rows()) seen.insert(i);
    if (v >= bar->maximum()) break;
  }
  ASSERT_GE(seen.size(), 3u) << "the answer came in several pieces";
  const int middle = *std::next(seen.begin());
  const auto in_sight = [&] {
    QWidget* row = list->row(middle);
    auto* view = row && row->isVisible() ? row->findChild<shared::MarkdownView*>() : nullptr;
    return view ? QRect(view->mapTo(area, QPoint(0, 0)), view->size()).intersected(area->rect()) : QRect();
  };
  for (int v = 0; in_sight().isEmpty() && v <= bar->maximum() + 50; v += 50) {
    bar->setValue(v);
    QCoreApplication::processEvents();
  }
  ASSERT_FALSE(in_sight().isEmpty());
  const QPoint piece_at = in_sight().center();
  QWidget* piece_under = area->childAt(piece_at) ? area->childAt(piece_at) : area;
  QContextMenuEvent piece_event(QContextMenuEvent::Mouse, piece_under->mapFrom(area, piece_at),
                                area->mapToGlobal(piece_at));
  QApplication::sendEvent(piece_under, &piece_event);
  QMenu* piece_menu = shown_menu(panel, "assistant-message-menu");
  ASSERT_TRUE(piece_menu);
  QApplication::clipboard()->clear();
  for (QAction* a : piece_menu->actions())
    if (a->text() == "Copy message") a->trigger();
  piece_menu->close();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), long_answer);
}

}  // namespace
}  // namespace korvane::workspace
