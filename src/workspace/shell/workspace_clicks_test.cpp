// Clicks as a hand makes them, on the real window of a remote terminal against a loopback
// sshd with tmux: a press, the event loop idle for a moment, then the release, each through
// the window as the windowing system hands it over (its routing, grabs and modality). Every
// tool switch button and the tool panels' row buttons take the first click, after a menu, a
// drag and a dialog have come and gone.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "app/actions/action.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/notifications.h"
#include "shared/testing/widget_testing.h"
#include "testsupport/process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/chrome/tool_switch.h"
#include "workspace/shell/testing/quick_shell_sshd.h"
#include "workspace/shell/workspace.h"
#include "shared/testing/notices.h"
#include "workspace/chrome/testing/window_chrome_watch.h"
#include "workspace/chrome/testing/tool_switch_watch.h"

namespace korvane::workspace {
namespace {
using shared::testing::visible_dialog;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using settings::SidebarTool;

// The point `at` of `target` (its centre by default) in its window's coordinates.
QPoint in_window(QWidget* target, std::optional<QPoint> at = std::nullopt) {
  return target->mapTo(target->window(), at.value_or(target->rect().center()));
}

// A press, a moment of an idle event loop (the hand between press and release), the release.
void click(QWidget* target, Qt::MouseButton button = Qt::LeftButton, std::optional<QPoint> at = std::nullopt) {
  QWindow* window = target->window()->windowHandle();
  ASSERT_NE(window, nullptr);
  const QPoint point = in_window(target, at);
  QTest::mouseMove(window, point);
  QTest::mousePress(window, button, {}, point);
  QTest::qWait(30);
  QTest::mouseRelease(window, button, {}, point);
  QTest::qWait(30);
}

// Cancels the dialog `id` that a click opened, by a click on its Cancel button.
void cancel_dialog(const char* id) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return visible_dialog(id) != nullptr; }, 5000)) << id << " did not open";
  shared::Dialog* dialog = visible_dialog(id);
  click(dialog->findChild<QAbstractButton*>("close"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return visible_dialog(id) == nullptr; }, 5000)) << id << " did not close";
}

class Clicks : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    trust_loopback_server(server_, home_.path(), data_.path());
    auto started = hosts::start_host_data(data_.path());
    ASSERT_FALSE(started.problem);
    auto draft = hosts::new_host_draft("127.0.0.1", server_.port(), server_.user(), true, std::nullopt);
    draft.name = "loopback";
    host_ = *hosts::add_host(started.data, std::move(draft));
    hosts::set_host_os(started.data, host_, hosts::OsKind::Debian);
    hosts::add_snippet(started.data, {.name = "uptime", .command = "uptime"});
    hosts::set_host_directory_follow(started.data, host_, false);  // the Files tool asks no question
    ASSERT_EQ(tmux({"new-session", "-d", "-s", "alpha"}).exit_code, 0);
  }
  void TearDown() override { tmux({"kill-server"}); }

  // tmux on the sshd's side: the server of the test's own socket folder.
  testsupport::RunResult tmux(std::vector<std::string> args) const {
    std::vector<std::string> argv{"env", "TMUX_TMPDIR=" + sockets_.path().string(), "tmux"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run(argv, 10s);
  }
  testsupport::SshdOptions options() const {
    auto o = quick_shell();
    o.extra_config.push_back("SetEnv TMUX_TMPDIR=" + sockets_.path().string());
    return o;
  }

  testsupport::TempDir sockets_{"korvane-tmux"};
  testsupport::SshdServer server_{options()};
  testsupport::TempDir data_{"korvane-clicks"};
  testsupport::TempDir home_{"korvane-home"};
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
  hosts::Id host_ = 0;
};

TEST_F(Clicks, EveryToolAndRowButtonTakesTheFirstClickAfterAMenuADragAndADialog) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1280, 800});
  Workspace* w = built->workspace;
  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ConnectHost,
                                                          app::RecordId{static_cast<std::uint64_t>(host_)})));
  ASSERT_NE(w->terminal_panel(1), nullptr);
  auto& view = w->terminal_panel(1)->view();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }, 30000))
      << server_.log();
  ToolSwitch* rail = testing::tool_switch(w->chrome());
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::ranges::count(testing::tools(*rail), SidebarTool::Tmux) == 1; }, 5000));
  const auto button_of = [&](SidebarTool tool) {
    return ui::find_element<QAbstractButton>(rail, ("tool-" + std::string(settings::sidebar_tool_name(tool))).c_str());
  };
  click(&view);
  // This machine's missing keychain is told in a toast over the sidebar's foot: not under test.
  shared::testing::dismiss_all_notifications(w->window());

  // A menu: the snippets list's own, opened by a right press and closed by Escape.
  click(button_of(SidebarTool::Snippets));
  ASSERT_EQ(w->chrome().current_tool(), SidebarTool::Snippets);
  QWidget* snippets = w->chrome().tool_sidebar()->tool_panel(SidebarTool::Snippets);
  bool menu_shown = false;
  QTimer::singleShot(300, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      menu_shown = true;
      QTest::keyClick(menu, Qt::Key_Escape);
    }
  });
  auto* rows = ui::find_element(snippets, "snippets-rows");
  ASSERT_TRUE(rows->isVisible());
  click(rows, Qt::RightButton, QPoint(rows->width() / 2, rows->height() - 10));
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu_shown && !QApplication::activePopupWidget(); }, 5000));

  // A drag: the handle between the terminal and the tool sidebar, moved by the pointer.
  auto* splitter = w->findChild<QSplitter*>("workspace-splitter");
  QWidget* handle = splitter->handle(2);
  QWindow* window = handle->window()->windowHandle();
  const int before = splitter->sizes().value(2);
  QPoint at = in_window(handle);
  QTest::mousePress(window, Qt::LeftButton, {}, at);
  for (int step = 0; step < 6; ++step) {
    at.rx() -= 10;
    QTest::mouseMove(window, at);
    QTest::qWait(15);  // a drag is moves spread over time, as a hand makes them
  }
  QTest::mouseRelease(window, Qt::LeftButton, {}, at);
  ASSERT_TRUE(QTest::qWaitFor([&] { return splitter->sizes().value(2) > before; }, 2000));

  // A dialog: the tmux panel's New, cancelled.
  click(button_of(SidebarTool::Tmux));
  ASSERT_EQ(w->chrome().current_tool(), SidebarTool::Tmux);
  QWidget* tmux_panel = w->chrome().tool_sidebar()->tool_panel(SidebarTool::Tmux);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui::find_element(tmux_panel, "tmux-kill:alpha") != nullptr; }, 30000));
  click(ui::find_element(tmux_panel, "tmux-new"));
  ASSERT_NO_FATAL_FAILURE(cancel_dialog("tmux-name-dialog"));

  // Every tool switch button, each clicked once: its tool shows.
  for (const SidebarTool tool : testing::tools(*rail)) {
    SCOPED_TRACE(settings::sidebar_tool_name(tool));
    if (w->chrome().current_tool() == tool) click(button_of(tool));  // shown: the click hides it first
    click(button_of(tool));
    EXPECT_EQ(w->chrome().current_tool(), tool);
  }

  // The row buttons of the tmux panel and the Snippets panel's header button.
  click(button_of(SidebarTool::Tmux));
  ASSERT_EQ(w->chrome().current_tool(), SidebarTool::Tmux);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui::find_element(tmux_panel, "tmux-kill:alpha") != nullptr; }, 30000));
  struct Row {
    const char* button;
    const char* dialog;
  };
  for (const Row& row : {Row{"tmux-rename:alpha", "tmux-name-dialog"}, Row{"tmux-kill:alpha", "confirm-dialog"}}) {
    SCOPED_TRACE(row.button);
    click(ui::find_element(tmux_panel, row.button));
    ASSERT_NO_FATAL_FAILURE(cancel_dialog(row.dialog));
  }
  click(ui::find_element(tmux_panel, "tmux-attach:alpha"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen_text(view).find("[alpha]") != std::string::npos; }, 20000))
      << "attached: " << screen_text(view);
  click(button_of(SidebarTool::Snippets));
  ASSERT_EQ(w->chrome().current_tool(), SidebarTool::Snippets);
  click(ui::find_element(snippets, "snippets-new"));
  ASSERT_NO_FATAL_FAILURE(cancel_dialog("snippet-dialog"));
}

}  // namespace
}  // namespace korvane::workspace
