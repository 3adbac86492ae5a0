// The window's controls as a user meets them: the broadcast switches typed into with real
// shells, disconnect and break on a telnet line, the recording entry of the terminal's
// menu, the commands whose panels are missing, and a first start with nothing to reopen.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QMenu>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <array>
#include <string>
#include <vector>

#include "app/actions/action.h"
#include "host/host_panel.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/notifications.h"
#include "shared/testing/widget_testing.h"
#include "telnet/testing/telnet_servers.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "settings/store.h"
#include "workspace/chrome/compose_pane.h"
#include "workspace/chrome/dock_skin.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/dock/dock_area.h"
#include "workspace/handlers/recording_handlers.h"
#include "workspace/tabs/broadcast.h"
#include "shared/testing/notices.h"
#include "host/testing/host_panel_rows.h"
#include "terminal/qt/testing/terminal_view_watch.h"

namespace korvane::workspace {
namespace {
namespace fs = std::filesystem;

std::unique_ptr<TestWorkspace> build_in(const fs::path& data) {
  return build_test_workspace(data, std::nullopt, false, {1100, 700});
}

bool running(terminal::TerminalView& view) {
  return QTest::qWaitFor([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }, 20000);
}

bool shows(terminal::TerminalView& view, std::string_view text, int ms = 10000) {
  return QTest::qWaitFor([&] { return screen_text(view).find(text) != std::string::npos; }, ms);
}

void dispatch(Workspace* w, app::ActionId id, app::Payload payload = std::monostate{}) {
  ui::dispatch_action(w, ui::ActionValue(app::make_action(id, std::move(payload))));
}

bool toast_says(QWidget& window, const QString& text) {
  return QTest::qWaitFor(
      [&] {
        for (auto* toast : shared::testing::toasts(shared::notification_area(&window)))
          if (toast->notification().message == text) return true;
        return false;
      },
      3000);
}

QAction* menu_item(QMenu* menu, std::string_view id) {
  for (QAction* a : menu->actions())
    if (a->objectName() == QString::fromUtf8(id.data(), qsizetype(id.size()))) return a;
  return nullptr;
}

class WorkspaceControls : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    ::setenv("PS1", "$ ", 1);
  }
  testsupport::TempDir data_{"korvane-controls"};
};

// Typed keys, not actions: what the user does with the tab bar's two switches.
TEST_F(WorkspaceControls, TypingInOneCheckedShellReachesTheOtherOnceSyncKeysIsOn) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  for (int i = 0; i < 2; ++i) w->open_local_terminal_tab(w->start_local_shell());
  std::vector<terminal::TerminalView*> views;
  for (std::uint64_t key = 1; key <= 2; ++key) views.push_back(&w->local_terminal_panel(key)->view());
  for (auto* view : views) ASSERT_TRUE(running(*view));

  auto* broadcast = ui::find_element<shared::Button>(w, "toggle-terminal-broadcast");
  ASSERT_NE(broadcast, nullptr);
  const auto* hidden = ui::find_element<shared::Switch>(w, "broadcast-keys");
  EXPECT_FALSE(hidden && hidden->isVisibleTo(w)) << "the compose pane shows once two are checked";
  broadcast->click();
  ASSERT_TRUE(w->broadcast().active());
  for (std::uint64_t key : {1u, 2u})
    dispatch(w, app::ActionId::SetBroadcastTarget, app::BroadcastTarget{{app::TabKind::LocalTerminal, key}, true});
  ASSERT_EQ(w->broadcast().targets().size(), 2u);
  // Two checked terminals bring the compose pane with its "Sync keys" switch.
  auto* keys = ui::find_element<shared::Switch>(w, "broadcast-keys");
  ASSERT_NE(keys, nullptr);
  EXPECT_TRUE(keys->isVisibleTo(w));
  EXPECT_FALSE(keys->isChecked());

  // Keys off: the other terminal sees nothing.
  views[0]->setFocus();
  QTest::keyClicks(views[0], "echo solo-$((1+1))");
  QTest::keyClick(views[0], Qt::Key_Return);
  ASSERT_TRUE(shows(*views[0], "solo-2"));
  EXPECT_FALSE(shows(*views[1], "solo-2", 500));

  keys->click();
  ASSERT_TRUE(w->broadcast().keys());
  EXPECT_TRUE(keys->isChecked());
  views[0]->setFocus();
  QTest::keyClicks(views[0], "echo both-$((3+4))");
  QTest::keyClick(views[0], Qt::Key_Return);
  EXPECT_TRUE(shows(*views[0], "both-7"));
  EXPECT_TRUE(shows(*views[1], "both-7")) << screen_text(*views[1]);
  // The tab bar lays its tabs out beside the control, never under it.
  auto* controls = ui::find_element<QWidget>(w, "tab-bar-controls");
  ASSERT_NE(controls, nullptr);
  for (auto* bar : w->findChildren<QTabBar*>()) {
    if (bar->parentWidget() != controls->parentWidget() || !bar->isVisible()) continue;
    EXPECT_GE(bar->geometry().left(), controls->geometry().right()) << "tabs under the broadcast control";
  }
}

// The control's label grows when broadcast turns on; the tabs make room for it.
// Ctrl+Shift+E with no terminal to write to does nothing: no pane, and the saved choice
// stays as it was; with a terminal in front it shows the pane and is saved.
TEST_F(WorkspaceControls, TheComposeToggleWithoutATerminalLeavesTheSettingAlone) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  const auto saved = [&] { return settings::settings_snapshot(*w->settings())->compose_pane; };
  const bool before = saved();
  dispatch(w, app::ActionId::ToggleComposePane);
  EXPECT_EQ(saved(), before);
  EXPECT_FALSE(w->compose_pane()->isVisibleTo(w));

  w->open_local_terminal_tab(w->start_local_shell());
  ASSERT_TRUE(running(w->local_terminal_panel(1)->view()));
  dispatch(w, app::ActionId::ToggleComposePane);
  EXPECT_EQ(saved(), !before);
}

TEST_F(WorkspaceControls, OverflowingTabsStayBesideTheBroadcastControl) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  for (int i = 0; i < 9; ++i) w->open_local_terminal_tab(w->start_local_shell());
  QApplication::processEvents();
  auto* controls = ui::find_element<QWidget>(w, "tab-bar-controls");
  ASSERT_NE(controls, nullptr);
  auto* group = qobject_cast<QTabWidget*>(controls->parentWidget());
  ASSERT_NE(group, nullptr);
  const int before = controls->width();
  dispatch(w, app::ActionId::ToggleTerminalBroadcast);
  QApplication::processEvents();
  EXPECT_GT(controls->width(), before);
  EXPECT_GT(group->tabBar()->geometry().left(), controls->geometry().right());
}

// At the default window size, through the tick boxes of the tabs: two checked terminals
// tile the dock, one unchecked again leaves the control's long label. In every group each
// tab's tick box is where a click lands on it, none under the control.
TEST_F(WorkspaceControls, EveryTickBoxStaysClickableBesideTheBroadcastControl) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1280, 800});
  Workspace* w = built->workspace;
  for (int i = 0; i < 3; ++i) w->open_local_terminal_tab(w->start_local_shell());
  for (std::uint64_t key = 1; key <= 3; ++key) ASSERT_TRUE(running(w->local_terminal_panel(key)->view()));
  QWidget* window = &built->window;
  const auto box = [&](std::uint64_t key) {
    return ui::find_element<QWidget>(window, "broadcast-local-" + std::to_string(key));
  };
  // The tick box a click at its middle reaches, if any.
  const auto reached = [&](QWidget* target) {
    if (!target || !target->isVisible()) return false;
    QWidget* hit = window->childAt(target->mapTo(window, target->rect().center()));
    return hit && (hit == target || target->isAncestorOf(hit));
  };
  const auto check = [&](const char* when) {
    QApplication::processEvents();
    auto* controls = ui::find_element<QWidget>(window, "tab-bar-controls");
    ASSERT_NE(controls, nullptr) << when;
    for (std::uint64_t key = 1; key <= 3; ++key) {
      EXPECT_TRUE(reached(box(key))) << when << ": the tick box of terminal " << key;
      const QRect control(controls->mapTo(window, QPoint(0, 0)), controls->size());
      QWidget* b = box(key);
      if (!b) continue;
      EXPECT_FALSE(control.intersects(QRect(b->mapTo(window, QPoint(0, 0)), b->size()))) << when << key;
    }
  };
  auto* toggle = ui::find_element<QAbstractButton>(window, "toggle-terminal-broadcast");
  ASSERT_NE(toggle, nullptr);
  QTest::mouseClick(toggle, Qt::LeftButton);
  ASSERT_TRUE(w->broadcast().active());
  check("broadcast on");
  for (std::uint64_t key : {1u, 2u}) {
    ASSERT_TRUE(reached(box(key)));
    QTest::mouseClick(box(key), Qt::LeftButton);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->broadcast().targets().size() == 2; }, 5000));
  check("two checked, tiled");
  ASSERT_TRUE(reached(box(2)));
  QTest::mouseClick(box(2), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->broadcast().targets().size() == 1; }, 5000));
  // Said by the label, or where the label would push tabs out, by the icon's tooltip.
  shared::Button* control = ui::find_element<shared::Button>(w, "toggle-terminal-broadcast");
  const QString said = control->text().isEmpty() ? control->toolTip() : control->text();
  EXPECT_EQ(said.toStdString(), "Broadcast input · Check at least two terminals");
  EXPECT_EQ(control->accessibleName().toStdString(), "Broadcast input · Check at least two terminals");
  check("one checked again");
}

// The keyboard alone: Tab reaches the strip's broadcast control before the terminal under it,
// then each tab's tick box in the tabs' order; Space toggles the one it is on, which keeps
// the keyboard (its title is made anew, and tiled away into a group of its own) and shows
// its tick; the checked terminals are the ones the ticks show.
TEST_F(WorkspaceControls, TheStripsBroadcastControlsTakeTheKeyboardInOrder) {
  // The settings applied as the program applies them: the strips take their look, and their
  // titles are fitted to it.
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1280, 800}, true);
  Workspace* w = built->workspace;
  for (int i = 0; i < 3; ++i) w->open_local_terminal_tab(w->start_local_shell());
  for (std::uint64_t key = 1; key <= 3; ++key) ASSERT_TRUE(running(w->local_terminal_panel(key)->view()));
  QWidget* window = &built->window;
  QApplication::setActiveWindow(window);
  const auto focused = [] {
    QWidget* f = QApplication::focusWidget();
    return f ? f->objectName().toStdString() : std::string("nothing");
  };
  const auto press = [](Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    // The titles left behind go, and what the toggle queued runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  };
  const auto box_id = [](std::uint64_t key) { return "broadcast-local-" + std::to_string(key); };
  // The shown box of a tab, with the tick it draws.
  const auto box = [&](std::uint64_t key) -> QWidget* {
    for (auto* b : window->findChildren<shared::Checkbox*>(QString::fromStdString(box_id(key))))
      if (b->isVisible()) return b;
    return nullptr;
  };
  const auto ticked = [&](std::uint64_t key) {
    QWidget* b = box(key);
    if (!b) return false;
    const QImage drawn = b->grab().toImage();
    const QPoint centre = drawn.rect().center();
    return shared::testing::pixels_near(drawn, shared::kit_style().color("primary.background"),
                                        QRect(centre, QSize(1, 1))) == 1;
  };
  const auto checked_keys = [&] {
    std::vector<std::uint64_t> keys;
    for (const auto& target : w->broadcast().targets()) keys.push_back(target.serial);
    return keys;
  };
  const auto expect_ticks = [&](std::array<bool, 3> want, const char* when) {
    for (std::uint64_t key = 1; key <= 3; ++key) EXPECT_EQ(ticked(key), want[key - 1]) << when << ": box " << key;
  };

  // From the title bar's first button, on through the sidebars, to the strip.
  auto* first = ui::find_element<QWidget>(window, "show-hosts");
  ASSERT_NE(first, nullptr);
  first->setFocus(Qt::TabFocusReason);
  for (int i = 0; i < 100 && focused() != "toggle-terminal-broadcast"; ++i) {
    press(Qt::Key_Tab);
    ASSERT_EQ(dynamic_cast<terminal::TerminalView*>(QApplication::focusWidget()), nullptr)
        << "a terminal took Tab before the strip's control";
  }
  ASSERT_EQ(focused(), "toggle-terminal-broadcast");
  press(Qt::Key_Space);
  ASSERT_TRUE(w->broadcast().active());
  EXPECT_EQ(focused(), "toggle-terminal-broadcast");
  for (std::uint64_t key = 1; key <= 3; ++key) {
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), box_id(key));
  }
  press(Qt::Key_Backtab);
  press(Qt::Key_Backtab);
  ASSERT_EQ(focused(), box_id(1));
  expect_ticks({false, false, false}, "none checked");

  press(Qt::Key_Space);
  EXPECT_EQ(checked_keys(), (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(QApplication::focusWidget(), box(1)) << focused();
  expect_ticks({true, false, false}, "the first checked");
  // The second tiles the two; the keyboard stays on the box it toggled.
  press(Qt::Key_Tab);
  ASSERT_EQ(focused(), box_id(2));
  press(Qt::Key_Space);
  EXPECT_EQ(checked_keys(), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(w->dock()->groups().size(), 2u);
  EXPECT_EQ(QApplication::focusWidget(), box(2)) << focused();
  expect_ticks({true, true, false}, "two checked");
  press(Qt::Key_Space);
  EXPECT_EQ(checked_keys(), (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(QApplication::focusWidget(), box(2)) << focused();
  expect_ticks({true, false, false}, "the second unchecked");
}

TEST_F(WorkspaceControls, ATelnetTabTakesABreakAndDisconnectsOnRequest) {
  telnet::testing::ScriptServer telnetd(
      telnet::testing::ScriptServer::Kind::Telnetd,
      "trap 'echo got-break' QUIT; echo line-ready; while :; do read -r l && echo \"line got $l\"; done\n");
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  hosts::HostInput draft = hosts::new_telnet_draft();
  draft.name = "router";
  draft.address = "127.0.0.1";
  draft.port = telnetd.port();
  draft.no_password = true;
  auto id = w->hosts()->update([&](hosts::HostData& d) { return hosts::add_host(d, std::move(draft)); });
  ASSERT_TRUE(id);
  w->open_terminal_tab(*id);
  auto* panel = w->terminal_panel(1);
  ASSERT_NE(panel, nullptr);
  auto& view = panel->view();
  ASSERT_TRUE(running(view)) << view.engine().lifecycle().reason;
  ASSERT_TRUE(shows(view, "line-ready", 20000)) << screen_text(view);

  dispatch(w, app::ActionId::SendBreak, app::RecordId{1});
  EXPECT_TRUE(shows(view, "got-break")) << screen_text(view);

  dispatch(w, app::ActionId::DisconnectTerminal, app::RecordId{1});
  EXPECT_EQ(view.engine().lifecycle().state, terminal::LifecycleState::Exited);
  EXPECT_TRUE(shows(view, "Disconnected"));
  EXPECT_NE(w->terminal_panel(1), nullptr) << "the tab stays, to reconnect from";
  // Once ended, a break or a second disconnect changes nothing.
  dispatch(w, app::ActionId::SendBreak, app::RecordId{1});
  dispatch(w, app::ActionId::DisconnectTerminal, app::RecordId{1});
  EXPECT_EQ(view.engine().lifecycle().state, terminal::LifecycleState::Exited);
}

TEST_F(WorkspaceControls, TheTerminalMenuOffersStopWhileARecordingRuns) {
  // The settings applied as the program's start applies them: the kit's style sheet draws
  // the menu's entries.
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1100, 700}, true);
  built->runtime->apply();
  ASSERT_FALSE(qApp->styleSheet().isEmpty());
  Workspace* w = built->workspace;
  const fs::path file = data_.path() / "session.log";
  w->choose_recording_file = [&](const fs::path&) { return std::optional(file); };
  w->open_local_terminal_tab(w->start_local_shell());
  auto& view = w->local_terminal_panel(1)->view();
  ASSERT_TRUE(running(view));

  auto open_menu = [&] {
    view.show_terminal_menu(settings::ClickAction::Menu, view.mapToGlobal(QPoint(20, 20)));
    return terminal::testing::open_menu(view);
  };
  QMenu* menu = open_menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(menu_item(menu, "terminal-menu-record"), nullptr);
  EXPECT_EQ(menu_item(menu, "terminal-menu-stop-recording"), nullptr);
  // "Compose pane" shows the pane, and carries a check mark while it shows.
  QAction* compose = menu_item(menu, "terminal-menu-compose");
  ASSERT_NE(compose, nullptr);
  EXPECT_FALSE(compose->isChecked());
  compose->trigger();
  menu->close();
  ASSERT_TRUE(w->compose_pane()->isVisibleTo(w));
  menu = open_menu();
  ASSERT_NE(menu_item(menu, "terminal-menu-compose"), nullptr);
  EXPECT_TRUE(menu_item(menu, "terminal-menu-compose")->isChecked());
  menu_item(menu, "terminal-menu-record")->trigger();
  menu->close();
  ASSERT_TRUE(view.engine().recording_path());

  menu = open_menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu_item(menu, "terminal-menu-record"), nullptr);
  QAction* stop = menu_item(menu, "terminal-menu-stop-recording");
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->text(), "Stop recording");
  // Its label, past the icon, is drawn in the danger colour; another entry's is not.
  const QImage drawn = menu->grab().toImage();
  const auto danger_in_label = [&](QAction* entry) {
    QRect label = menu->actionGeometry(entry);
    label.setLeft(label.left() + shared::kit_style().px(3));
    return shared::testing::pixels_near(drawn, shared::tone_color("danger"), label);
  };
  EXPECT_GT(danger_in_label(stop), 20);
  EXPECT_EQ(danger_in_label(menu_item(menu, "terminal-menu-find")), 0);
  stop->trigger();
  menu->close();
  EXPECT_FALSE(view.engine().recording_path());
  EXPECT_TRUE(toast_says(built->window, QString::fromStdString("Recording saved to " + file.string())));
}

// How a recording ended, as its recorder tells it once the file is closed: a recorder that
// ends without a word has not saved the file.
TEST_F(WorkspaceControls, ARecordingIsSavedOnlyWhenItsRecorderSaysSo) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  struct Case {
    std::optional<terminal::RecordingOutcome> outcome;  // none: the recorder ends without one
    std::string says;
  };
  const Case cases[] = {
      {terminal::RecordingOutcome{}, "Recording saved to /r/0.log"},
      {terminal::RecordingOutcome{"No space left on device"},
       "Recording stopped: couldn’t write /r/1.log: No space left on device"},
      {std::nullopt, "Recording stopped: couldn’t write /r/2.log: operation interrupted"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    auto [tx, rx] = base::make_channel<terminal::RecordingOutcome>(1);
    await_recording_outcome(*w, nullptr, 0, "/r/" + std::to_string(i) + ".log", std::move(rx));
    if (c.outcome) {
      ASSERT_TRUE(tx.send(*c.outcome));
    }
    tx.reset();
    EXPECT_TRUE(toast_says(built->window, QString::fromStdString(c.says))) << c.says;
  }
}

// Every tool's panel is in the window now, the assistant's among them: its command no
// longer says the tools are missing.
TEST_F(WorkspaceControls, ToolCommandsReachTheirPanelsAndTheirButtonsShow) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  w->open_local_terminal_tab(w->start_local_shell());
  EXPECT_TRUE(w->chrome().tool_sidebar()->offers(settings::SidebarTool::Assistant));
  dispatch(w, app::ActionId::ToggleTool, app::ToolChoice{settings::SidebarTool::Assistant});
  EXPECT_FALSE(toast_says(built->window, i18n::localize("workspace.unavailable.tools")));
  // The forwards page has its panel: its command opens it and its button shows.
  dispatch(w, app::ActionId::ToggleForwardList);
  EXPECT_EQ(w->chrome().current_sidebar_page(), SidebarPage::Forwards);
  EXPECT_NE(ui::find_element<QWidget>(w->chrome().sidebar(), "forward-panel"), nullptr);
  auto* button = ui::find_element<QWidget>(w, "show-forwards");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisibleTo(w));
}

TEST_F(WorkspaceControls, AFirstStartShowsTheStartPageWithTheKeysOnTheHostsPanel) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  QApplication::setActiveWindow(&built->window);
  QApplication::processEvents();
  EXPECT_TRUE(w->dock()->panels().empty());
  EXPECT_TRUE(w->chrome().dock_skin()->start_page_visible());
  host::HostPanel* panel = w->host_panel();
  auto* empty = ui::find_element<QWidget>(panel, "host-empty");
  auto* add = ui::find_element<shared::Button>(panel, "host-empty-new");
  ASSERT_NE(empty, nullptr);
  ASSERT_NE(add, nullptr);
  EXPECT_TRUE(empty->isVisible());
  EXPECT_FALSE(host::testing::tree(*panel)->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return add->hasFocus(); }, 2000))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");

  // The first host brings the tree back, and the keys stay in the panel.
  w->hosts()->update([](hosts::HostData& d) {
    auto draft = hosts::new_host_draft("127.0.0.1", 9, "ops", true, std::nullopt);
    draft.name = "loop";
    (void)hosts::add_host(d, std::move(draft));
  });
  EXPECT_FALSE(empty->isVisible());
  EXPECT_TRUE(host::testing::tree(*panel)->isVisible());
  EXPECT_TRUE(host::testing::tree(*panel)->hasFocus());
}

}  // namespace
}  // namespace korvane::workspace
