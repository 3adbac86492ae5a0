// The chrome on a real workspace: the left sidebar's pages, the tool sidebar following
// the active terminal with the tool remembered for it, the widths kept and saved once a
// drag has settled, the title bar, the status bar and the start page.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRectF>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>
#include <QPointingDevice>
#include <QTest>
#include <QHelpEvent>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/actions/action.h"
#include "app/shortcuts/install.h"
#include "app/startup/data_dir.h"
#include "host/host_panel.h"
#include "host/host_tree_model.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "settings/changes.h"
#include "settings/qt/settings_runtime.h"
#include "settings/sidebar_tool.h"
#include "settings/store.h"
#include "settings_panel/settings_panel.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/elided_label.h"
#include "shared/empty_state.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/tabs.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/dock/dock_area.h"
#include "workspace/dock/tab_group.h"
#include "workspace/dock/testing/group_edge_drag.h"
#include "workspace/dock/testing/tab_drop.h"
#include "workspace/chrome/dock_skin.h"
#include "workspace/chrome/sidebar_widths.h"
#include "workspace/chrome/title_bar.h"
#include "workspace/chrome/tool_switch.h"
#include "workspace/shell/workspace.h"
#include "workspace/shell/testing/quick_shell_sshd.h"
#include "shared/testing/drawn_text.h"
#include "shared/testing/tab_title.h"
#include "host/testing/host_panel_rows.h"
#include "workspace/chrome/testing/window_chrome_watch.h"
#include "workspace/chrome/testing/tool_switch_watch.h"
#include "workspace/chrome/testing/sidebar_widths_watch.h"
#include "workspace/shell/testing/loopback_explorer.h"

namespace korvane::workspace {

using settings::SidebarTool;
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::unique_ptr<TestWorkspace> build_in(const fs::path& data) {
  return build_test_workspace(data, std::nullopt, false, {1200, 700});
}

void dispatch(QWidget* w, app::ActionId id) {
  ui::dispatch_action(w, ui::ActionValue(app::make_action(id)));
}
// The tool actions refuse while the tools are missing; the chrome underneath is tested.
void toggle_tool(Workspace* w, SidebarTool tool) {
  w->chrome().toggle_tool(tool);
}

int right_width(Workspace* w) {
  return w->findChild<QSplitter*>("workspace-splitter")->sizes().value(2);
}

template <typename T>
T* child(QWidget* w, const char* id) {
  auto* found = w->findChild<T*>(QString::fromLatin1(id));
  if (!found) throw std::runtime_error(id);
  return found;
}

// The status bar's text of that id as drawn: a bar shown anew hides its old texts and
// deletes them a turn later, so a lookup by id alone may find one of those.
QLabel* shown_status(QWidget* w, const char* id) {
  for (auto* label : w->findChildren<QLabel*>(QString::fromLatin1(id)))
    if (label->isVisible()) return label;
  return nullptr;
}

class WorkspaceChrome : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    ::setenv("PS1", "$ ", 1);
  }
  testsupport::TempDir data_{"korvane-chrome"};
};

TEST_F(WorkspaceChrome, TheLeftSidebarSwitchesPagesAndRemembersBeingClosed) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  ASSERT_EQ(w->chrome().current_sidebar_page(), SidebarPage::Hosts);
  auto* show_forwards = w->findChild<shared::IconButton*>("show-forwards");
  ASSERT_NE(show_forwards, nullptr);
  EXPECT_TRUE(w->findChild<shared::IconButton*>("show-hosts")->isChecked());
  EXPECT_TRUE(w->findChild<shared::IconButton*>("show-hosts")->toolTip().startsWith("Hide sidebar"));
  EXPECT_EQ(show_forwards->toolTip(), "Port forwarding");

  w->chrome().toggle_sidebar_page(SidebarPage::Forwards);
  EXPECT_EQ(w->chrome().current_sidebar_page(), SidebarPage::Forwards);
  EXPECT_TRUE(show_forwards->isChecked());
  // The page shows its own panel, made as it first shows.
  auto* forwards = ui::find_element<QWidget>(w->chrome().sidebar(), "forward-panel");
  ASSERT_NE(forwards, nullptr);
  EXPECT_TRUE(forwards->isVisibleTo(w->chrome().sidebar()));
  w->chrome().toggle_sidebar_page(SidebarPage::Forwards);  // the page shown: the sidebar closes
  EXPECT_EQ(w->chrome().current_sidebar_page(), std::nullopt);
  EXPECT_TRUE(settings::settings_snapshot(*built->settings())->sidebar_collapsed);
  for (const char* id : {"show-hosts", "show-forwards", "show-credentials"})
    EXPECT_FALSE(w->findChild<shared::IconButton*>(id)->isChecked()) << id;
  dispatch(w, app::ActionId::ToggleHostPanel);  // reopens the page shown last
  EXPECT_EQ(w->chrome().current_sidebar_page(), SidebarPage::Forwards);
  EXPECT_FALSE(settings::settings_snapshot(*built->settings())->sidebar_collapsed);
  dispatch(w, app::ActionId::ToggleHostList);
  EXPECT_EQ(w->chrome().current_sidebar_page(), SidebarPage::Hosts);

  // A panel plugged into a page replaces what it showed. Not the hosts page: the
  // workspace keeps its hosts panel, which the sidebar would delete under it.
  dispatch(w, app::ActionId::ToggleCredentialList);
  auto* credentials = ui::find_element<QWidget>(w->chrome().sidebar(), "credential-panel");
  ASSERT_NE(credentials, nullptr);
  EXPECT_TRUE(credentials->isVisibleTo(w->chrome().sidebar()));
  auto* other_panel = new QWidget;
  w->chrome().sidebar()->set_page_panel(SidebarPage::Credentials, other_panel);
  EXPECT_TRUE(other_panel->isVisibleTo(w->chrome().sidebar()));

  // A closed sidebar stays closed in the next run.
  dispatch(w, app::ActionId::ToggleHostPanel);
  built.reset();
  auto again = build_in(data_.path());
  EXPECT_EQ(again->workspace->chrome().current_sidebar_page(), std::nullopt);
}

// Every button of the title bar shows and a click does what it says; Settings among them.
TEST_F(WorkspaceChrome, TheTitleBarsSettingsButtonOpensTheSettings) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  for (const char* id :
       {"new-local-terminal", "title-quick-connect", "temporary-connection", "theme-toggle", "open-settings"})
    EXPECT_TRUE(child<QAbstractButton>(w, id)->isVisible()) << id;
  EXPECT_EQ(w->findChild<shared::ClosableTabTitle*>("settings-tab"), nullptr);
  QTest::mouseClick(child<QAbstractButton>(w, "open-settings"), Qt::LeftButton);
  QApplication::processEvents();
  auto* tab = w->findChild<shared::ClosableTabTitle*>("settings-tab");
  ASSERT_NE(tab, nullptr);
  EXPECT_TRUE(tab->isVisible());
}

// A change of language reaches the whole window at once, not only the parts rebuilt anyway.
TEST_F(WorkspaceChrome, AChangeOfLanguageReachesTheWholeWindowAtOnce) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  dispatch(w, app::ActionId::OpenSettings);
  w->open_local_terminal_tab(w->start_local_shell());
  struct Case {
    const char* what;
    std::string_view key;
    std::function<QString()> shown;
  };
  const Case cases[] = {
      {"title bar button", "workspace.title_bar.local_terminal",
       [&] { return child<shared::Button>(w, "new-local-terminal")->text(); }},
      {"title bar tooltip", "workspace.title_bar.temporary_connection_tooltip",
       [&] { return child<shared::Button>(w, "temporary-connection")->toolTip(); }},
      {"hosts panel title", "host.panel.title", [&] { return child<QLabel>(w, "host-panel-title")->text(); }},
      {"hosts search", "host.panel.search", [&] { return child<QLineEdit>(w, "host-search")->placeholderText(); }},
      {"settings tab title", "settings.tab.title",
       [&] { return shared::testing::tab_title_name(child<shared::ClosableTabTitle>(w, "settings-tab")); }},
      {"processes search", "processes.panel.search",
       [&] { return child<QLineEdit>(w, "processes-search")->placeholderText(); }},
      {"processes sort", "processes.memory", [&] { return child<shared::Button>(w, "processes-sort-memory")->text(); }},
      {"local tab's restart button", "terminal.local.restart",
       [&] { return child<QAbstractButton>(w, "restart-local-terminal-toolbar-1")->accessibleName(); }},
  };
  for (const char* locale : {"ja", "zh-CN", "en"}) {
    i18n::set_locale(locale);
    QCoreApplication::processEvents();
    // A title made again leaves the old one for later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto& c : cases) EXPECT_EQ(c.shown(), i18n::localize(c.key)) << c.what << " in " << locale;
  }
}

TEST_F(WorkspaceChrome, ShowHostDetailsFlipsTheHostRowsAtOnceAndInTheNextRun) {
  auto built = build_in(data_.path());
  built->workspace->hosts()->update([](hosts::HostData& d) {
    auto draft = hosts::new_host_draft("10.0.0.7", 2222, "deploy", true, std::nullopt);
    draft.name = "build box";
    ASSERT_TRUE(hosts::add_host(d, std::move(draft)));
  });
  const auto detail = [](Workspace* w) {
    auto* model = host::testing::model(*w->host_panel());
    return model->data(model->index(0, 0), host::HostRowsModel::DetailRole).toString();
  };
  EXPECT_EQ(detail(built->workspace), "");
  dispatch(built->workspace, app::ActionId::ToggleHostDetails);
  EXPECT_EQ(detail(built->workspace), "deploy@10.0.0.7:2222");
  built.reset();
  auto again = build_in(data_.path());
  EXPECT_TRUE(settings::settings_snapshot(*again->settings())->host_details);
  EXPECT_EQ(host::testing::host_rows(*again->workspace->host_panel()).size(), 1u);
  EXPECT_EQ(detail(again->workspace), "deploy@10.0.0.7:2222");
  dispatch(again->workspace, app::ActionId::ToggleHostDetails);
  EXPECT_EQ(detail(again->workspace), "");
}

TEST_F(WorkspaceChrome, TheToolSidebarFollowsTheActiveTerminalAndKeepsItsWidth) {
  hosts::Id host = 0;
  {
    auto started = hosts::start_host_data(data_.path());
    // Nothing listens on port 9: the tab stays, disconnected.
    auto draft = hosts::new_host_draft("127.0.0.1", 9, "nobody", true, std::nullopt);
    draft.name = "web";
    host = *hosts::add_host(started.data, std::move(draft));
    hosts::set_host_sidebar_tool(started.data, host, "history");
  }
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  w->open_local_terminal_tab(w->start_local_shell());
  ToolSidebar* tools = w->chrome().tool_sidebar();
  EXPECT_FALSE(tools->isVisible()) << "nothing remembered for local terminals";
  toggle_tool(w, SidebarTool::Monitor);  // not offered for a local terminal
  EXPECT_FALSE(tools->isVisible());
  toggle_tool(w, SidebarTool::Snippets);
  ASSERT_TRUE(tools->isVisible());
  EXPECT_EQ(tools->objectName(), "tool-sidebar-local-1");
  EXPECT_EQ(settings::settings_snapshot(*built->settings())->local_sidebar_tool, settings::SidebarTool::Snippets);
  EXPECT_EQ(right_width(w), kToolWidth);

  // A drag is saved once, half a second after it settled.
  auto* splitter = w->findChild<QSplitter*>("workspace-splitter");
  QList<int> sizes = splitter->sizes();
  sizes[1] -= 30;
  sizes[2] += 30;
  splitter->setSizes(sizes);
  w->chrome().sidebar_widths().docks_changed();
  EXPECT_TRUE(testing::save_pending(w->chrome().sidebar_widths()));
  EXPECT_EQ(settings::settings_snapshot(*built->settings())->sidebar_widths.right, std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return settings::settings_snapshot(*built->settings())->sidebar_widths.right == float(kToolWidth + 30); },
      2000));

  // A drag that the workspace's end cuts short is saved at the end.
  sizes = splitter->sizes();
  sizes[1] -= 10;
  sizes[2] += 10;
  splitter->setSizes(sizes);
  w->chrome().sidebar_widths().docks_changed();
  ASSERT_TRUE(testing::save_pending(w->chrome().sidebar_widths()));
  w->chrome().sidebar_widths().persist();
  EXPECT_EQ(settings::settings_snapshot(*built->settings())->sidebar_widths.right, float(kToolWidth + 40));
  sizes[1] += 10;
  sizes[2] -= 10;
  splitter->setSizes(sizes);
  w->chrome().sidebar_widths().docks_changed();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !testing::save_pending(w->chrome().sidebar_widths()); }, 5000));

  // The remote terminal's host remembers History: the sidebar follows with its width.
  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ConnectHost,
                                                          app::RecordId{static_cast<std::uint64_t>(host)})));
  ASSERT_NE(w->terminal_panel(1), nullptr);
  EXPECT_EQ(tools->objectName(), "tool-sidebar-1");
  EXPECT_EQ(tools->tool(), SidebarTool::History);
  EXPECT_TRUE(tools->isVisible());
  EXPECT_EQ(right_width(w), kToolWidth + 30);
  auto* host_label = tools->findChild<QWidget*>("tool-sidebar-host");
  ASSERT_NE(host_label, nullptr);
  EXPECT_TRUE(host_label->isVisible());
  EXPECT_EQ(host_label->accessibleName(), "web");
  // The same tool hides the sidebar and forgets the choice for the host.
  toggle_tool(w, SidebarTool::History);
  EXPECT_FALSE(tools->isVisible());
  EXPECT_EQ(w->hosts()->find_host(host)->sidebar_tool, std::nullopt);

  // Back on the local terminal: its tool again.
  w->dock_tabs().activate({app::TabKind::LocalTerminal, 1});
  EXPECT_TRUE(tools->isVisible());
  EXPECT_EQ(tools->tool(), SidebarTool::Snippets);
  EXPECT_EQ(tools->objectName(), "tool-sidebar-local-1");
  EXPECT_EQ(right_width(w), kToolWidth + 30);
  w->chrome().toggle_tool_sidebar();
  EXPECT_FALSE(tools->isVisible());
  EXPECT_EQ(settings::settings_snapshot(*built->settings())->local_sidebar_tool, std::nullopt);
}

// A panel whose row of tabs is wider than the remembered width (the Docker panel's in
// Japanese) is drawn whole: the sidebar opens as wide as the panel needs, every tab inside the
// window, and goes back to its width for a panel that needs less.
TEST_F(WorkspaceChrome, TheToolSidebarIsAsWideAsItsShownPanelNeeds) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  w->open_local_terminal_tab(w->start_local_shell());
  ToolSidebar* tools = w->chrome().tool_sidebar();
  auto* wide = new QWidget;
  auto* column = new QVBoxLayout(wide);
  auto* tabs = new shared::TabBar("wide-tab-bar", wide);
  for (const char* text : {"コンテナー 12", "ボリューム 3", "イメージ 24", "ネットワーク 4", "ほかのもの 5"})
    tabs->add_tab(QString::fromUtf8(text));
  tabs->setUsesScrollButtons(false);
  column->addWidget(tabs);
  column->addStretch(1);
  ASSERT_GT(wide->minimumSizeHint().width(), kToolWidth);
  tools->set_tool_panel(SidebarTool::Projects, wide);

  toggle_tool(w, SidebarTool::Projects);
  ASSERT_TRUE(tools->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return right_width(w) >= wide->minimumSizeHint().width(); }, 2000))
      << right_width(w);
  const QRect window_rect = w->window()->rect();
  for (int i = 0; i < tabs->count(); ++i) {
    SCOPED_TRACE(tabs->tabText(i).toStdString());
    const QRect tab = tabs->tabRect(i).translated(tabs->mapTo(w->window(), QPoint()));
    EXPECT_TRUE(window_rect.contains(tab)) << "the tab inside the window";
    EXPECT_TRUE(QRect(tools->mapTo(w->window(), QPoint()), tools->size()).contains(tab)) << "and inside the sidebar";
  }

  toggle_tool(w, SidebarTool::Snippets);
  EXPECT_TRUE(QTest::qWaitFor([&] { return right_width(w) == kToolWidth; }, 2000)) << right_width(w);
}

// Opening and closing a tool takes its room from the centre alone: the host sidebar keeps the
// width the user dragged it to, in a window where the centre is short of room too, and for a
// panel wider than the remembered width.
TEST_F(WorkspaceChrome, OpeningAToolLeavesTheHostSidebarItsWidth) {
  const int chosen = kLeftWidth + 40;
  for (const int window_width : {1200, 800}) {
    testsupport::TempDir data{"korvane-chrome-room"};
    auto built = build_test_workspace(data.path(), std::nullopt, false, {window_width, 700});
    Workspace* w = built->workspace;
    w->open_local_terminal_tab(w->start_local_shell());
    ToolSidebar* tools = w->chrome().tool_sidebar();
    auto* wide = new QWidget;
    wide->setMinimumWidth(kToolWidth + 60);
    tools->set_tool_panel(SidebarTool::Projects, wide);
    auto* splitter = w->findChild<QSplitter*>("workspace-splitter");
    QWidget* hosts = splitter->widget(0);
    QList<int> sizes = splitter->sizes();
    sizes[0] += chosen - sizes[0];
    sizes[1] -= chosen - kLeftWidth;
    splitter->setSizes(sizes);
    w->chrome().sidebar_widths().docks_changed();
    w->chrome().sidebar_widths().persist();
    ASSERT_EQ(hosts->width(), chosen);
    for (const SidebarTool tool : {SidebarTool::Snippets, SidebarTool::Projects}) {
      SCOPED_TRACE(std::to_string(window_width) + " " + std::to_string(int(tool)));
      toggle_tool(w, tool);
      ASSERT_TRUE(tools->isVisible());
      QApplication::processEvents();
      EXPECT_EQ(hosts->width(), chosen) << "opened";
      EXPECT_GE(tools->width(), tools->minimumSizeHint().width());
      toggle_tool(w, tool);
      ASSERT_FALSE(tools->isVisible());
      QApplication::processEvents();
      EXPECT_EQ(hosts->width(), chosen) << "closed";
    }
    w->chrome().sidebar_widths().persist();
    EXPECT_EQ(built->settings()->record().sidebar_widths.left, float(chosen)) << "the stored width stays";
  }
}

// The width the user drags the hosts sidebar to is the one the next start opens it with,
// written as a whole number: the workspace narrowing, and a tool opening in the room left,
// press the sidebar narrower, and that width is not kept.
TEST_F(WorkspaceChrome, OnlyADraggedHostsSidebarWidthIsKeptForTheNextStart) {
  const int dragged = kLeftWidth + 67;
  {
    auto built = build_in(data_.path());
    Workspace* w = built->workspace;
    w->open_local_terminal_tab(w->start_local_shell());
    auto* splitter = w->findChild<QSplitter*>("workspace-splitter");
    QWidget* hosts = splitter->widget(0);
    ASSERT_EQ(hosts->width(), kLeftWidth);
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint from = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QTest::mouseMove(handle, from + QPoint(dragged - kLeftWidth, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(dragged - kLeftWidth, 0));
    ASSERT_EQ(hosts->width(), dragged);
    w->resize(560, 700);
    QApplication::processEvents();
    toggle_tool(w, SidebarTool::Snippets);
    QApplication::processEvents();
    ASSERT_TRUE(w->chrome().tool_sidebar()->isVisible());
    ASSERT_LT(hosts->width(), dragged) << "nothing pressed the hosts sidebar";
  }
  std::ifstream file(data_.path() / "settings.json");
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("\"left\": " + std::to_string(dragged) + ",\n"), std::string::npos) << text;
  auto again = build_in(data_.path());
  EXPECT_EQ(again->workspace->findChild<QSplitter*>("workspace-splitter")->widget(0)->width(), dragged);
}

// The widths follow the store: Restore defaults on the settings tab narrows the open
// sidebars at once, and a drag after it keeps the other sidebar's default.
TEST_F(WorkspaceChrome, RestoringTheWidthsNarrowsTheOpenSidebarsAndADragKeepsThem) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  w->open_local_terminal_tab(w->start_local_shell());
  toggle_tool(w, SidebarTool::Snippets);
  auto* splitter = w->findChild<QSplitter*>("workspace-splitter");
  auto drag = [&](int left, int right) {
    QList<int> sizes = splitter->sizes();
    sizes[1] -= left + right;
    sizes[0] += left;
    sizes[2] += right;
    splitter->setSizes(sizes);
    w->chrome().sidebar_widths().docks_changed();
    w->chrome().sidebar_widths().persist();
  };
  const auto stored = [&] { return built->settings()->record().sidebar_widths; };
  drag(120, 80);
  ASSERT_EQ(stored(), (settings::SidebarWidths{float(kLeftWidth + 120), float(kToolWidth + 80), std::nullopt}));

  dispatch(w, app::ActionId::OpenSettings);
  constexpr std::size_t kGeneral = 8;
  static_cast<settings_panel::SettingsPanel*>(w->dock_tabs().panels().settings_tab())->show_category(kGeneral);
  auto* reset = ui::find_element<shared::Button>(w, "sidebar-widths-reset");
  ASSERT_NE(reset, nullptr);
  reset->click();
  EXPECT_EQ(stored(), settings::SidebarWidths{});
  EXPECT_EQ(splitter->sizes().value(0), kLeftWidth);
  EXPECT_FALSE(testing::save_pending(w->chrome().sidebar_widths()));
  // The tool sidebar stepped aside for the settings tab; it comes back narrowed.
  w->dock_tabs().activate({app::TabKind::LocalTerminal, 1});
  ASSERT_TRUE(w->chrome().tool_sidebar()->isVisible());
  EXPECT_EQ(splitter->sizes().value(2), kToolWidth);
  EXPECT_EQ(splitter->sizes().value(0), kLeftWidth);

  drag(0, 30);
  EXPECT_EQ(stored(), (settings::SidebarWidths{std::nullopt, float(kToolWidth + 30), std::nullopt}))
      << "the left sidebar's old width does not come back";
}

// A tool hidden on the settings tab leaves the tool sidebar at once, and comes back.
TEST_F(WorkspaceChrome, AToolHiddenInTheSettingsLeavesTheOpenSidebar) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  w->open_local_terminal_tab(w->start_local_shell());
  toggle_tool(w, SidebarTool::Snippets);
  ASSERT_TRUE(w->chrome().tool_sidebar()->isVisible());
  auto show = [&](bool shown) {
    settings::update_settings(*built->settings(), [&](settings::AppSettings& s) {
      settings::set_sidebar_tool(s.sidebar_tools, SidebarTool::Snippets, shown);
    });
  };
  show(false);
  EXPECT_FALSE(w->chrome().tool_sidebar()->isVisible());
  EXPECT_EQ(w->chrome().current_tool(), std::nullopt);
  show(true);
  EXPECT_TRUE(w->chrome().tool_sidebar()->isVisible()) << "the local terminal still remembers it";
  EXPECT_EQ(w->chrome().current_tool(), SidebarTool::Snippets);
}

TEST_F(WorkspaceChrome, TheStatusBarAndTheStartPageFollowTheFrontTab) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  EXPECT_TRUE(w->chrome().dock_skin()->start_page_visible());
  EXPECT_TRUE(w->chrome().dock_skin()->start_page()->isVisible());
  w->open_local_terminal_tab(w->start_local_shell());
  EXPECT_FALSE(w->chrome().dock_skin()->start_page_visible());
  auto& view = w->local_terminal_panel(1)->view();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }, 10000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto* label = shown_status(w, "status-connection-label");
        return label && label->text() == "Local terminal running";
      },
      5000));
  // The bar follows the grid a turn of the event loop after the view resized, which it may
  // still do as the window settles: the grid as it stands now is what the bar must come to.
  const auto& grid = view.terminal_size();
  const auto size_shown = [&] { return QString::number(grid.columns) + QChar(0x00D7) + QString::number(grid.rows); };
  QLabel* size = nullptr;
  const auto follows_grid = [&] {
    size = shown_status(w, "status-terminal-size");
    return size && size->text() == size_shown();
  };
  ASSERT_TRUE(QTest::qWaitFor(follows_grid, 5000))
      << (size ? size->text().toStdString() : "no size") << " instead of " << size_shown().toStdString();
  EXPECT_EQ(size->toolTip(), QString("Terminal size: %1 columns, %2 rows").arg(grid.columns).arg(grid.rows));
  // A smaller workspace gives a smaller grid, and the status bar follows it.
  const auto columns = grid.columns;
  w->resize(w->width() - 200, w->height() - 100);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.terminal_size().columns < columns; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor(follows_grid, 5000))
      << (size ? size->text().toStdString() : "no size") << " instead of " << size_shown().toStdString();
  EXPECT_LT(grid.columns, columns);

  // The broadcast control on the centre group.
  auto* control = ui::find_element<shared::Button>(w, "toggle-terminal-broadcast");
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->objectName(), "toggle-terminal-broadcast");
  EXPECT_EQ(control->text(), "Broadcast input");
  control->click();
  EXPECT_TRUE(w->broadcast().active());
  EXPECT_EQ(ui::find_element<shared::Button>(w, "toggle-terminal-broadcast")->text(),
            "Broadcast input · Check at least two terminals");

  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::CloseLocalTerminal, app::RecordId{1})));
  EXPECT_TRUE(w->chrome().dock_skin()->start_page_visible());
}

// A status cut with "…" is read whole in its tooltip: the chrome's refreshes, far more
// frequent than a change of status, leave the bar's texts and the tooltip shown over them.
TEST_F(WorkspaceChrome, ARefreshLeavesTheStatusAndItsTooltipStanding) {
  hosts::Id host = 0;
  const std::string name = "build-server-" + std::string(150, 'x');
  {
    auto started = hosts::start_host_data(data_.path());
    // Nothing listens on port 9: the tab stays, disconnected.
    auto draft = hosts::new_host_draft("127.0.0.1", 9, "nobody", true, std::nullopt);
    draft.name = name;
    host = *hosts::add_host(started.data, std::move(draft));
  }
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  w->window()->show();
  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ConnectHost,
                                                          app::RecordId{static_cast<std::uint64_t>(host)})));
  const QString full = i18n::localize("workspace.status.disconnected_from", {{"name", name}});
  shared::ElidedLabel* label = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        label = dynamic_cast<shared::ElidedLabel*>(shown_status(w, "status-connection-label"));
        return label && label->full_text() == full;
      },
      20000));
  // The connection has ended for good, and the bar has come to the grid as it stands.
  auto& view = w->terminal_panel(1)->view();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto state = view.engine().lifecycle().state;
        return state == terminal::LifecycleState::Failed || state == terminal::LifecycleState::Exited;
      },
      20000));
  const auto& grid = view.terminal_size();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto* size = shown_status(w, "status-terminal-size");
        return size && size->text() == QString::number(grid.columns) + QChar(0x00D7) + QString::number(grid.rows);
      },
      20000));
  QCoreApplication::sendPostedEvents();
  QApplication::processEvents();
  label = dynamic_cast<shared::ElidedLabel*>(shown_status(w, "status-connection-label"));
  ASSERT_TRUE(label && label->full_text() == full);
  ASSERT_TRUE(label->shown_text().endsWith(QChar(0x2026))) << label->shown_text().toStdString();
  const QPointer<QLabel> cut(label);
  const QPointer<QLabel> encoding(shown_status(w, "status-encoding"));
  QHelpEvent help(QEvent::ToolTip, label->rect().center(), label->mapToGlobal(label->rect().center()));
  QApplication::sendEvent(label, &help);
  // The tooltip holds the whole name, which the bar cuts.
  const auto tip_names_host = [&] { return QToolTip::text().contains(QString::fromStdString(name)); };
  ASSERT_TRUE(QToolTip::isVisible());
  ASSERT_TRUE(tip_names_host()) << QToolTip::text().toStdString();

  w->chrome().refresh();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
  ASSERT_TRUE(cut) << "the status was made anew";
  EXPECT_TRUE(cut->isVisible());
  EXPECT_TRUE(encoding && encoding->isVisible()) << "the right group was made anew";
  EXPECT_TRUE(QToolTip::isVisible()) << "the tooltip went with the refresh";
  EXPECT_TRUE(tip_names_host()) << QToolTip::text().toStdString();
  QToolTip::hideText();
}

// The status bar keeps its height whatever the front tab shows: a tab without a status
// (the settings, the start page) would otherwise give the terminals beside it another row.
TEST_F(WorkspaceChrome, TheStatusBarKeepsItsHeightWithoutAStatus) {
  for (const char* locale : {"en", "ja"}) {
    SCOPED_TRACE(locale);
    i18n::set_locale(locale);
    auto built = build_in(data_.path());
    Workspace* w = built->workspace;
    w->window()->show();
    auto* bar = w->findChild<QWidget*>("status-bar");
    ASSERT_NE(bar, nullptr);
    const auto settled_height = [&] {
      QCoreApplication::processEvents();
      return bar->height();
    };
    const int empty = settled_height();
    w->open_local_terminal_tab(w->start_local_shell());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          auto* label = w->findChild<QLabel*>("status-connection-label");
          return label && label->isVisible() && label->text() == i18n::localize("workspace.status.local_running");
        },
        10000));
    const int with_status = settled_height();
    EXPECT_EQ(empty, with_status) << "the start page's bar";
    dispatch(w, app::ActionId::OpenSettings);
    const int settings_height = settled_height();
    auto* label = w->findChild<QLabel*>("status-connection-label");
    ASSERT_TRUE(!label || !label->isVisible()) << "the settings tab has no status";
    EXPECT_EQ(settings_height, with_status) << "the settings tab's bar";
  }
  i18n::set_locale("en");
}

// A notice of the window (a keychain warning at start) stands above the status bar, whose
// texts it would cover, also after the window changed its size.
TEST_F(WorkspaceChrome, NoticesLeaveTheStatusBarFree) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  QWidget* window = w->window();
  window->show();
  w->open_local_terminal_tab(w->start_local_shell());
  // The bar at its full height, with the terminal's texts.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto* label = w->findChild<QLabel*>("status-connection-label");
        return label && label->text() == "Local terminal running";
      },
      10000));
  shared::push_notification(w, {shared::NotificationKind::Warning,
                                {},
                                QStringLiteral("Keychain unavailable"),
                                std::nullopt,
                                std::chrono::milliseconds(0)});
  shared::NotificationArea* area = shared::notification_area(w);
  auto* bar = w->findChild<QWidget*>("status-bar");
  ASSERT_NE(bar, nullptr);
  for (QSize size : {window->size(), window->size() - QSize(120, 90)}) {
    window->resize(size);
    // Nothing tells when the window has laid out its new size and placed the notice again,
    // and the old places would pass the check: a while for it.
    QTest::qWait(50);
    ASSERT_TRUE(area->isVisible());
    EXPECT_LT(area->geometry().bottom(), bar->mapTo(window, QPoint(0, 0)).y());
  }
}

// A tab whose title changes brings the current tab back into view: a bar is looked at only
// once every shell has named its tab and each title has laid out its buttons.
void wait_for_tab_titles(QTabBar* bar, int still_for = 10) {
  const auto look = [bar] {
    QStringList names;
    for (int i = 0; i < bar->count(); ++i) {
      auto* title = dynamic_cast<shared::ClosableTabTitle*>(bar->tabButton(i, QTabBar::LeftSide));
      QString seen =
          (title ? shared::testing::tab_title_name(title) : QString()) + QString::number(bar->tabRect(i).width());
      if (title)
        for (const QWidget* part : title->findChildren<QWidget*>()) {
          const QRect at = part->isVisible() ? part->geometry() : QRect();
          seen += QStringLiteral(" %1,%2,%3,%4").arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
        }
      names << seen;
    }
    return names;
  };
  QStringList last = look();
  int still = 0;
  // Nothing tells when the last shell has named its tab or a latency has come: the bar is taken
  // as settled once it has looked the same for `still_for` looks 50 ms apart.
  for (int i = 0; i < 200 && still < still_for; ++i) {
    QTest::qWait(50);
    const QStringList now = look();
    still = now == last ? still + 1 : 0;
    last = now;
  }
}

// The wheel turned over the bar, as a mouse's comes: away from the start for a negative turn.
void turn_wheel(QTabBar* bar, int dy) {
  QWheelEvent wheel(QPointF(10, 10), bar->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, dy), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(bar, &wheel);
  QApplication::processEvents();
}

TEST_F(WorkspaceChrome, AMouseWheelMovesTheTabBarSideways) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  for (int i = 0; i < 14; ++i) w->open_local_terminal_tab(w->start_local_shell());
  QApplication::processEvents();
  QTabBar* bar = w->dock()->groups().front()->tabBar();
  bar->setCurrentIndex(0);
  wait_for_tab_titles(bar);
  ASSERT_GT(bar->tabRect(bar->count() - 1).right(), bar->width()) << "the tabs overflow the bar";
  const int before = bar->tabRect(0).x();
  auto turn = [&](int dy) { turn_wheel(bar, dy); };
  turn(-120);
  EXPECT_EQ(bar->currentIndex(), 0) << "the wheel does not switch tabs";
  EXPECT_LT(bar->tabRect(0).x(), before) << "the tabs moved to the left";
  const int moved = bar->tabRect(0).x();
  turn(120);
  EXPECT_GT(bar->tabRect(0).x(), moved) << "back to the right";
  // The bar's left arrow first shows whole a tab that its left edge cuts by a few pixels,
  // which one turn the other way can leave there, depending on the bar's width.
  for (int more = 0; more < 2 && bar->tabRect(0).x() != before; ++more) turn(120);
  EXPECT_EQ(bar->tabRect(0).x(), before);
}

// The broadcast control takes its own room at the bar's start, in every label and language:
// no tab lies under it, it stands as tall as the tabs, and each tab, the first too, scrolls
// fully into view beside it.
TEST_F(WorkspaceChrome, EveryTabScrollsIntoViewBesideTheBroadcastControl) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1280, 800});
  Workspace* w = built->workspace;
  for (int i = 0; i < 4; ++i) w->open_local_terminal_tab(w->start_local_shell());
  QApplication::processEvents();
  QTabBar* bar = w->dock()->groups().front()->tabBar();
  auto* controls = w->findChild<QWidget*>("tab-bar-controls");
  ASSERT_TRUE(bar && controls);
  EXPECT_EQ(w->findChild<QTabBar*>("center-tab-bar"), bar);
  const auto check = [&](const char* when) {
    QApplication::processEvents();
    const QRect control = QRect(controls->mapTo(w, QPoint(0, 0)), controls->size());
    const QRect strip = QRect(bar->mapTo(w, QPoint(0, 0)), bar->size());
    EXPECT_LE(control.right(), strip.left()) << when;
    EXPECT_GE(controls->width(), controls->sizeHint().width()) << when;
    // As tall as the tabs: its label stands on their line.
    EXPECT_EQ(control.top(), strip.top()) << when;
    EXPECT_EQ(control.bottom(), strip.top() + bar->tabRect(0).bottom()) << when;
    for (int i : {bar->count() - 1, 0, bar->count() - 1, 1}) {
      bar->setCurrentIndex(i);
      QApplication::processEvents();
      // The bar's scroll arrows stand at its end: a tab shows in full only before them.
      int end = bar->width();
      for (auto* arrow : bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (arrow->isVisible()) end = std::min(end, arrow->x());
      const QRect tab = bar->tabRect(i);
      EXPECT_GE(tab.left(), 0) << when << " tab " << i;
      EXPECT_LE(tab.right(), end - 1) << when << " tab " << i;
    }
  };
  check("off");
  dispatch(w, app::ActionId::ToggleTerminalBroadcast);
  check("broadcast");
  i18n::set_locale("ja");
  QCoreApplication::processEvents();
  check("broadcast, Japanese");
  i18n::set_locale("en");
}

// The widget that lies over `target` at `at` (in `top`'s coordinates), drawn above it but
// letting the mouse through; null when nothing does.
QWidget* cover_over(QWidget* top, QWidget* target, QPoint at) {
  for (QWidget* w = target; w && w != top; w = w->parentWidget()) {
    QWidget* parent = w->parentWidget();
    const QPoint in_parent = parent->mapFrom(top, at);
    const QObjectList& siblings = parent->children();
    // Later children are drawn above earlier ones.
    for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i)
      if (auto* above = qobject_cast<QWidget*>(siblings[i]);
          above && above->isVisible() && !above->isWindow() && above->geometry().contains(in_parent))
        return above;
  }
  return nullptr;
}

// What a change sets going (the group's layout, the control's fit) has run.
void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }
}

bool inside(const QWidget* w, const QWidget* ancestor) {
  for (; w; w = w->parentWidget())
    if (w == ancestor) return true;
  return false;
}

// The part of `w` that is drawn inside `bar` before `end` (the bar's scroll arrows), in the
// bar's coordinates: each parent on the way cuts what lies outside it.
QRect drawn_in_bar(const QWidget* w, const QTabBar* bar, int end) {
  if (!w->isVisible()) return {};
  QRect drawn = w->rect();
  for (const QWidget* at = w; at != bar; at = at->parentWidget()) {
    drawn.translate(at->pos());
    drawn &= at->parentWidget()->rect();
  }
  return drawn & QRect(0, 0, end, bar->height());
}

// Whether the window draws more than one colour in `rect` of `w`.
bool inked(QWidget* w, QRect rect) {
  const QImage drawn = w->grab(rect).toImage();
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x)
      if (drawn.pixel(x, y) != drawn.pixel(0, 0)) return true;
  return false;
}

// Whether the window draws each row of `rect` of `w` in one colour: a tab's own fill, which
// may shade from top to bottom, with nothing drawn on it.
bool plain_rows(QWidget* w, QRect rect) {
  const QImage drawn = w->grab(rect).toImage();
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x)
      if (drawn.pixel(x, y) != drawn.pixel(0, y)) return false;
  return true;
}

// The tooltip that a mouse resting at `at` (in `under`'s coordinates) reads: the help event
// goes to `under` and on to its parents. Plain text; empty while none shows.
QString tooltip_from(QWidget* under, QPoint at) {
  QHelpEvent help(QEvent::ToolTip, at, under->mapToGlobal(at));
  QApplication::sendEvent(under, &help);
  const QString shown =
      QToolTip::isVisible() ? QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText() : QString();
  QToolTip::hideText();
  return shown;
}

// The tooltip that the window shows over `w`'s centre.
QString tooltip_over(QWidget* w) {
  return tooltip_from(w, w->rect().center());
}

// Every tab of the bar that shows a part of its close button shows its name whole before it,
// drawn: a tab cut by the strip's start is never left as a bare close button.
void expect_no_bare_close(QTabBar* bar, int end, const std::string& when) {
  for (int i = 0; i < bar->count(); ++i) {
    auto* title = dynamic_cast<shared::ClosableTabTitle*>(bar->tabButton(i, QTabBar::LeftSide));
    if (!title) continue;
    auto* close = title->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    auto* name = title->findChild<QWidget*>(QStringLiteral("tab-name"));
    if (!close || !name || drawn_in_bar(close, bar, end).isEmpty()) continue;
    const QRect label = drawn_in_bar(name, bar, end);
    const QRect whole(name->mapTo(bar, QPoint(0, 0)), name->size());
    const QString shown = shared::testing::tab_title_shown_name(title);
    EXPECT_TRUE(label == whole && !shown.isEmpty() && shown != QString(QChar(0x2026)))
        << when << ": tab " << i << " shows its close button and the name \"" << shown.toStdString() << "\" in "
        << label.width() << " of " << whole.width() << " px";
    if (label == whole && !label.isEmpty()) {
      EXPECT_TRUE(inked(bar, label)) << when << ": tab " << i << ": its name is not drawn";
    }
    // A name cut to fit is read whole in its tooltip.
    const QString name_whole = shared::testing::tab_title_name(title);
    if (!label.isEmpty() && shown != name_whole) {
      EXPECT_EQ(tooltip_over(name).toStdString(), name_whole.toStdString())
          << when << ": tab " << i << " shows \"" << shown.toStdString() << "\"";
    }
  }
}

// The tooltip that the strip shows where the mouse rests at `at` (in `bar`'s coordinates),
// asked of the widget of the strip drawn there.
QString tooltip_at(QTabBar* bar, QPoint at) {
  QWidget* under = bar->childAt(at);
  if (!under) under = bar;
  return tooltip_from(under, under->mapFrom(bar, at));
}

// A tab that the strip's start or its arrows cut uses the room its title has in view: where its
// least with its buttons fits there, it shows all its buttons; where its name is cut with "…"
// and a few of that name's characters and its close button fit, it shows that button, whole;
// and nothing empty wider than a few pixels stands inside its title, beside its name's text or
// between its parts.
void expect_cut_title_uses_its_room(QTabBar* bar, int end, int i, const std::string& tab) {
  auto* title = dynamic_cast<shared::ClosableTabTitle*>(bar->tabButton(i, QTabBar::LeftSide));
  auto* name = title ? title->findChild<QWidget*>(QStringLiteral("tab-name")) : nullptr;
  auto* close = title ? title->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  const int front = bar->currentIndex();
  QWidget* front_title = front >= 0 ? bar->tabButton(front, QTabBar::LeftSide) : nullptr;
  const QRect rect = bar->tabRect(i);
  const QRect in_view = title ? drawn_in_bar(title, bar, end) : QRect();
  if (!name || !close || !front_title || i == front || in_view.isEmpty() || (rect.left() >= 0 && rect.right() < end))
    return;
  // The room a tab keeps before and after its title, as the front tab, shown whole, has it;
  // the title's room in view lies between them, or between them and the arrows.
  const int before = front_title->x() - bar->tabRect(front).left();
  const int after = bar->tabRect(front).width() - front_title->width() - before;
  const int room = std::min(end, rect.right() + 1 - after) - std::max(0, rect.left()) - before;
  if (room >= title->least_width_with_trailing()) {
    for (QAbstractButton* button : title->findChildren<QAbstractButton*>()) {
      const QRect drawn = drawn_in_bar(button, bar, end);
      EXPECT_TRUE(!drawn.isEmpty() && drawn == QRect(button->mapTo(bar, QPoint(0, 0)), button->size()))
          << tab << ": " << button->objectName().toStdString() << " is drawn in " << drawn.width() << " px of "
          << button->width() << ", its title has " << room << " px in view, " << title->least_width_with_trailing()
          << " px at its least with its buttons";
    }
  }
  const QString whole_name = shared::testing::tab_title_name(title);
  const QString shown = shared::testing::tab_title_shown_name(title);
  if (shown == whole_name) return;
  const QFontMetrics metrics(name->font());
  const int readable =
      metrics.horizontalAdvance(whole_name.left(1) + QChar(0x2026) + whole_name.right(1)) + metrics.averageCharWidth();
  const int wanted = readable + title->layout()->spacing() + close->sizeHint().width();
  const QRect close_drawn = drawn_in_bar(close, bar, end);
  if (room < wanted) return;
  EXPECT_TRUE(!close_drawn.isEmpty() && close_drawn == QRect(close->mapTo(bar, QPoint(0, 0)), close->size()))
      << tab << " shows \"" << shown.toStdString() << "\" in " << room << " px, room for " << wanted
      << " px with its close button, drawn in " << close_drawn.width() << " px";
  // What each part draws, across: the name its text, the others all of their drawn part. Parts
  // stand as far apart as the row spaces them.
  const int gap = std::max(6, title->layout()->spacing());
  std::vector<std::pair<int, int>> inked;
  for (QWidget* part : title->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    const QRect drawn = drawn_in_bar(part, bar, end);
    if (drawn.isEmpty()) continue;
    if (part != name) {
      inked.emplace_back(drawn.left(), drawn.right());
      continue;
    }
    const int left = name->mapTo(bar, name->contentsRect().topLeft()).x();
    inked.emplace_back(left, left + metrics.horizontalAdvance(shown) - 1);
  }
  std::sort(inked.begin(), inked.end());
  int last = inked.empty() ? in_view.left() : inked.front().first - 1;
  for (const auto& [left, right] : inked) {
    EXPECT_LE(left - last - 1, gap) << tab << " shows \"" << shown.toStdString() << "\" with " << left - last - 1
                                    << " px of nothing before x " << left;
    last = std::max(last, right);
  }
  EXPECT_LE(in_view.right() - last, gap) << tab << " shows \"" << shown.toStdString() << "\" with "
                                         << in_view.right() - last << " px of nothing at its end";
}

// Whatever the strip draws of a tab's title is whole or is its name: a close button only
// whole and where a click reaches it, a mark (an icon, a tick box, what follows the name) only
// whole and beside the whole name; where less of the tab is in view, its name alone takes that
// part, cut with "…" and keeping its first and last characters where they fit, and the
// mouse resting on it reads the whole name.
void expect_drawn_whole(QTabBar* bar, int end, const std::string& when) {
  for (int i = 0; i < bar->count(); ++i) {
    auto* title = dynamic_cast<shared::ClosableTabTitle*>(bar->tabButton(i, QTabBar::LeftSide));
    auto* name = title ? title->findChild<QWidget*>(QStringLiteral("tab-name")) : nullptr;
    if (!name) continue;
    const QRect in_view = drawn_in_bar(title, bar, end);
    const std::string tab = when + ": tab " + std::to_string(i);
    if (in_view.isEmpty()) {
      // A piece of a tab at the strip's start that shows no title shows nothing at all.
      // Clear of its edges, which meet the bar's lines there.
      const QRect piece(0, 4, bar->tabRect(i).right() - 3, bar->height() - 8);
      if (bar->tabRect(i).left() < 0 && piece.width() > 0 && i != bar->currentIndex()) {
        EXPECT_TRUE(plain_rows(bar, piece)) << tab << ": its piece of " << piece.width() << " px is drawn";
      }
      continue;
    }
    EXPECT_TRUE(bar->tabRect(i).contains(in_view)) << tab << ": its title is drawn outside it";
    const QString whole_name = shared::testing::tab_title_name(title);
    const QString shown = shared::testing::tab_title_shown_name(title);
    const QRect name_drawn = drawn_in_bar(name, bar, end);
    const bool name_whole = name_drawn == QRect(name->mapTo(bar, QPoint(0, 0)), name->size());
    bool marks = false;
    for (QWidget* part : title->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      const QRect drawn = drawn_in_bar(part, bar, end);
      if (part == name || drawn.isEmpty()) continue;
      marks = true;
      const std::string what =
          tab + ": " + (part->objectName().isEmpty() ? "a mark" : part->objectName().toStdString());
      EXPECT_EQ(drawn, QRect(part->mapTo(bar, QPoint(0, 0)), part->size())) << what << " is drawn in part";
      if (qobject_cast<QAbstractButton*>(part)) {
        QWidget* hit = bar->childAt(drawn.center());
        EXPECT_TRUE(inside(hit, part)) << what << ": a click lands on " << (hit ? hit->objectName().toStdString() : "");
      }
    }
    if (marks) {
      EXPECT_TRUE(name_whole && !shown.isEmpty() && shown != QString(QChar(0x2026)))
          << tab << " shows its marks beside \"" << shown.toStdString() << "\" in " << name_drawn.width() << " px";
      // A name shown whole takes no more room than it needs: nothing empty stands between it
      // and what follows it, where buttons that did not fit were left out.
      if (shown == whole_name) {
        const QFontMetrics metrics(name->font());
        const int empty = name->contentsRect().width() - metrics.horizontalAdvance(shown);
        EXPECT_LE(empty, 1) << tab << " shows \"" << shown.toStdString() << "\" and " << empty
                            << " px of nothing after it";
      }
    } else {
      // The name alone takes the part in view, cut to it with "…", not by the strip's edge.
      EXPECT_EQ(name_drawn, in_view) << tab;
      EXPECT_TRUE(name_whole) << tab << ": its name is cut by the strip's edge, "
                              << QRect(name->mapTo(bar, QPoint(0, 0)), name->size()).width() << " px in "
                              << name_drawn.width();
      // Room for its first and last character around "…", and a character's more for the
      // fractions that the cut measures.
      const QFontMetrics metrics(name->font());
      const QString least = whole_name.left(1) + QChar(0x2026) + whole_name.right(1);
      const int readable = metrics.horizontalAdvance(least) + metrics.averageCharWidth();
      EXPECT_GE(name_drawn.width(), readable) << tab << " shows \"" << shown.toStdString() << "\" of \""
                                              << whole_name.toStdString() << "\": a few characters or nothing";
      if (name_drawn.width() >= readable) {
        EXPECT_TRUE(shown == whole_name || (shown.size() >= 3 && shown.contains(QChar(0x2026)) &&
                                            shown.front() == whole_name.front() && shown.back() == whole_name.back()))
            << tab << " shows \"" << shown.toStdString() << "\" of \"" << whole_name.toStdString() << "\" in "
            << name_drawn.width() << " px";
        EXPECT_TRUE(inked(bar, name_drawn)) << tab << ": its name is not drawn";
      }
    }
    // A name cut with "…" has all the room its title could give it: no text beside it stands in
    // more room than it draws (a round trip kept as wide as a longer figure).
    if (shown != whole_name && !name_drawn.isEmpty()) {
      for (auto* label : title->findChildren<QLabel*>()) {
        if (label == name || !label->isVisible() || label->text().isEmpty() ||
            label->mapTo(title, QPoint(0, 0)).x() < name->x() || drawn_in_bar(label, bar, end).isEmpty())
          continue;
        const int empty = label->contentsRect().width() - QFontMetrics(label->font()).horizontalAdvance(label->text());
        EXPECT_LE(empty, 6) << tab << " cuts its name to \"" << shown.toStdString() << "\" beside " << empty
                            << " px of nothing around \"" << label->text().toStdString() << "\"";
      }
    }
    if (shown != whole_name && !name_drawn.isEmpty()) {
      EXPECT_EQ(tooltip_at(bar, name_drawn.center()).toStdString(), whole_name.toStdString())
          << tab << " shows \"" << shown.toStdString() << "\"";
    }
    expect_cut_title_uses_its_room(bar, end, i, tab);
  }
}

// A piece of a back tab that the strip's start or its arrows cut, where it draws nothing of its
// title (all of it, or the room beside the title's part in view), stands for nothing the user
// sees: a click on it, left or right, and a double click, given to the window there, leave the
// front tab, the strip and the window as they were, and open no menu.
void expect_empty_pieces_inert(QTabBar* bar, int end, const std::string& when) {
  QWidget* top = bar->window();
  for (int i = 0; i < bar->count(); ++i) {
    const QRect tab = bar->tabRect(i);
    QWidget* title = bar->tabButton(i, QTabBar::LeftSide);
    QRect piece = tab & QRect(0, 0, end, bar->height());
    if (i == bar->currentIndex() || (tab.left() >= 0 && tab.right() < end) || !title) continue;
    if (const QRect drawn = drawn_in_bar(title, bar, end); !drawn.isEmpty()) {
      const QRect before(piece.left(), piece.top(), drawn.left() - piece.left(), piece.height());
      const QRect after(drawn.right() + 1, piece.top(), piece.right() - drawn.right(), piece.height());
      piece = before.width() >= after.width() ? before : after;
    }
    if (piece.width() < 3) continue;
    const std::string what = when + ": an empty piece of " + std::to_string(piece.width()) + " px of tab " +
                             std::to_string(i) + (tab.left() < 0 ? " at the strip's start" : " at the strip's end");
    const int front = bar->currentIndex();
    const QRect first = bar->tabRect(0);
    const QPoint at = bar->mapTo(top, piece.center());
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
      QTest::mouseClick(top->windowHandle(), button, {}, at);
      settle();
      QWidget* popup = QApplication::activePopupWidget();
      EXPECT_EQ(popup, nullptr) << what << ": a click opened " << (popup ? popup->objectName().toStdString() : "");
      if (popup) popup->close();
    }
    QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, {}, at);
    settle();
    EXPECT_EQ(bar->currentIndex(), front) << what << ": a click chose the tab behind it";
    EXPECT_EQ(bar->tabRect(0), first) << what << ": a click moved the strip";
    if (bar->currentIndex() != front) {
      bar->setCurrentIndex(front);
      settle();
    }
  }
}

// Where the strip goes on past its arrows, it shows as much as fits before them: the room left
// empty between the last title drawn and the arrows is narrower than a tab at its least, which
// would show something there.
void expect_no_empty_room_before_arrows(QTabBar* bar, int end, const std::string& when) {
  const int count = bar->count();
  const int front = bar->currentIndex();
  QWidget* front_title = front >= 0 ? bar->tabButton(front, QTabBar::LeftSide) : nullptr;
  if (count < 2 || !front_title || bar->tabRect(count - 1).right() < end) return;
  // The room a tab keeps around its title, as the front tab, shown whole, has it.
  const int edges = bar->tabRect(front).width() - front_title->width();
  int last = -1;
  int least = bar->width();
  for (int i = 0; i < count; ++i) {
    QWidget* title = bar->tabButton(i, QTabBar::LeftSide);
    if (!title) continue;
    least = std::min(least, edges + title->minimumSizeHint().width());
    if (const QRect drawn = drawn_in_bar(title, bar, end); !drawn.isEmpty()) last = std::max(last, drawn.right());
  }
  const int empty = end - 1 - last;
  EXPECT_LT(empty, least) << when << ": " << empty << " px of empty strip before the arrows at " << end
                          << ", a tab at its least is " << least << " px";
}

// A touchpad's sideways stroke over the bar, counted in pixels: towards the start for a
// positive `dx`.
void stroke_sideways(QTabBar* bar, int dx) {
  static const QPointingDevice pad("test touchpad", 4242, QInputDevice::DeviceType::TouchPad,
                                   QPointingDevice::PointerType::Finger,
                                   QInputDevice::Capability::Position | QInputDevice::Capability::PixelScroll, 2, 0);
  const QPointF at(10, 10);
  QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(dx, 0), QPoint(dx * 8, 0), Qt::NoButton, Qt::NoModifier,
                    Qt::ScrollUpdate, false, Qt::MouseEventNotSynthesized, &pad);
  QApplication::sendEvent(bar, &wheel);
  QApplication::processEvents();
}

// In a centre split in two, wide enough for the room beside the right group's two tabs (the
// one behind keeps its buttons), a terminal dropped on the other group's strip, beside its tabs or
// on the broadcast control before them, joins that group there, as the window hands the drop
// to what is under the pointer; only over the pages does a drop split the group.
TEST_F(WorkspaceChrome, ATabDroppedOnAnotherGroupsStripJoinsIt) {
  enum class Where { BesideTheTabs, OnTheBroadcastControl, OverThePages };
  struct Case {
    const char* name;
    Where where;
    int index;   // the place of the terminal in the group it was dropped on
    bool split;  // it went to a new group
  } cases[] = {{"beside the tabs", Where::BesideTheTabs, 2, false},
               {"on the broadcast control", Where::OnTheBroadcastControl, 0, false},
               {"the pages' top", Where::OverThePages, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto built = build_test_workspace(data_.path(), std::nullopt, false, {1400, 720});
    Workspace* w = built->workspace;
    for (int i = 0; i < 3; ++i) w->open_local_terminal_tab(w->start_local_shell());
    settle();
    QWidget* moved = w->local_terminal_panel(1);
    QWidget* right_tab = w->local_terminal_panel(3);
    ASSERT_TRUE(moved && right_tab);
    w->dock()->move_panel(right_tab, w->dock()->groups().front(), DropZone::Right);
    w->dock()->move_panel(w->local_terminal_panel(2), w->dock()->group_of(right_tab), DropZone::Center);
    // The right group carries the control.
    w->dock()->activate(right_tab);
    right_tab->setFocus();
    settle();
    TabGroup* origin = w->dock()->group_of(moved);
    TabGroup* target = w->dock()->group_of(right_tab);
    ASSERT_EQ(w->dock()->groups().size(), 2u);
    ASSERT_EQ(target->count(), 2);
    QWidget* controls = target->cornerWidget(Qt::TopLeftCorner);
    ASSERT_TRUE(controls && controls->isVisible()) << "the broadcast control stands on the right strip";
    const QTabBar* bar = target->tabBar();
    const int strip_y = bar->mapTo(target, bar->tabRect(0).center()).y();
    QPoint at;
    switch (c.where) {
      case Where::BesideTheTabs:
        at = QPoint((bar->mapTo(target, bar->tabRect(1).topRight()).x() + target->width()) / 2, strip_y);
        break;
      case Where::OnTheBroadcastControl: at = controls->mapTo(target, controls->rect().center()); break;
      case Where::OverThePages: {
        const int pages_top = bar->mapTo(target, bar->rect().bottomLeft()).y();
        at = QPoint(target->width() / 2, pages_top + (target->height() - pages_top) / 5);
      }
    }
    // Handed to the widget under the point in the window, which passes on what it does not take.
    const QPoint in_window = target->mapTo(&built->window, at);
    QWidget* under = built->window.childAt(in_window);
    ASSERT_TRUE(under && (under == target || target->isAncestorOf(under))) << "the point is in the group";
    const bool taken =
        testing::drop_dock_tab(under, under->mapFrom(&built->window, in_window), w->dock()->number_of(moved));
    settle();
    EXPECT_TRUE(taken);
    TabGroup* landed = w->dock()->group_of(moved);
    ASSERT_NE(landed, nullptr);
    EXPECT_EQ(landed != target, c.split);
    if (c.split) {
      EXPECT_NE(landed, origin);
      EXPECT_EQ(landed->count(), 1);
      EXPECT_EQ(target->count(), 2);
    } else {
      EXPECT_EQ(target->indexOf(moved), c.index);
      EXPECT_EQ(target->count(), 3);
      EXPECT_EQ(w->dock()->groups().size(), 1u) << "the emptied group went away";
    }
  }
}

// The hosts sidebar's title at a large font, beside its buttons, in a sidebar a tool sidebar
// presses narrow: drawn whole inside the sidebar, or ending in "…" there, never cut by an edge.
TEST_F(WorkspaceChrome, TheHostsTitleIsWholeOrElidedWhereAToolPressesTheSidebar) {
  for (const int window_width : {1200, 800, 700, 640}) {
    SCOPED_TRACE(std::to_string(window_width) + " px wide");
    testsupport::TempDir data{"korvane-chrome-title"};
    auto built = build_test_workspace(data.path(), std::nullopt, false, {window_width, 700}, true);
    Workspace* w = built->workspace;
    w->window()->show();
    settings::update_settings(*built->settings(), [](settings::AppSettings& s) { s.interface.font_size = 18.0f; });
    w->open_local_terminal_tab(w->start_local_shell());
    toggle_tool(w, SidebarTool::Snippets);
    ASSERT_TRUE(w->chrome().tool_sidebar()->isVisible());
    settle();
    auto* splitter = w->findChild<QSplitter*>("workspace-splitter");
    if (window_width < 800) {
      // Pressed to the least width the sidebar takes.
      QList<int> sizes = splitter->sizes();
      sizes[1] += sizes[0] - kLeftMinimum;
      sizes[0] = kLeftMinimum;
      splitter->setSizes(sizes);
      settle();
    }
    auto* title = child<QLabel>(w, "host-panel-title");
    auto* panel = child<QWidget>(w, "host-panel");
    const QString full = i18n::localize("host.panel.title");
    const auto texts = testsupport::drawn_texts(*title);
    ASSERT_EQ(texts.size(), 1u);
    const QString drawn = texts.front().text;
    EXPECT_TRUE(drawn == full || (drawn.endsWith(QChar(0x2026)) && full.startsWith(drawn.chopped(1))))
        << drawn.toStdString() << " for " << full.toStdString();
    EXPECT_GE(texts.front().box.left(), 0);
    EXPECT_LE(texts.front().box.right(), title->width() + 0.5) << "cut by the title's edge";
    const QRect in_panel(title->mapTo(panel, QPoint(0, 0)), title->size());
    EXPECT_LE(in_panel.right(), panel->width() - 1) << "past the sidebar's edge";
    EXPECT_EQ(splitter->sizes()[0], panel->width()) << "the panel fills the sidebar";
    settings::update_settings(*built->settings(), [](settings::AppSettings& s) { s.interface.font_size = 14.0f; });
  }
}

// What the widget draws of `full`: all of it, or its start ending in "…", inside the widget,
// and the widget inside `within` as laid out.
void expect_whole_or_elided(QWidget& widget, const QString& full, const QWidget& within) {
  // A text of mixed scripts is drawn in runs, one per font.
  const auto texts = testsupport::drawn_texts(widget);
  ASSERT_FALSE(texts.empty()) << widget.objectName().toStdString();
  QString drawn;
  QRectF box;
  for (const auto& run : texts) {
    drawn += run.text;
    box = box.isNull() ? run.box : box.united(run.box);
  }
  EXPECT_TRUE(drawn == full || (drawn.endsWith(QChar(0x2026)) && full.startsWith(drawn.chopped(1))))
      << widget.objectName().toStdString() << " draws " << drawn.toStdString() << " for " << full.toStdString();
  EXPECT_GE(box.left(), 0) << widget.objectName().toStdString();
  EXPECT_LE(box.right(), widget.width() + 0.5) << widget.objectName().toStdString() << " cuts its text";
  const QRect placed(widget.mapTo(&within, QPoint(0, 0)), widget.size());
  EXPECT_TRUE(within.rect().contains(placed)) << widget.objectName().toStdString() << " passes the sidebar's edge";
}

// Each page of the left sidebar with nothing in it, at the sidebar's least width, at the
// default and a large interface font size, in English and in Japanese: its title is whole or
// ends in "…", and its empty list's texts and buttons stand inside the sidebar, no letter cut
// by an edge, a button's label whole or ending in "…".
TEST_F(WorkspaceChrome, TheSidebarPagesAndTheirEmptyListsFitTheLeastWidth) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1280, 720}, true);
  Workspace* w = built->workspace;
  w->window()->show();
  auto* splitter = w->findChild<QSplitter*>("workspace-splitter");
  struct Page {
    SidebarPage page;
    const char* title;
    bool with_host;  // the forwards page offers a new forward only once there is a host
  };
  const Page pages[] = {{SidebarPage::Hosts, "host-panel-title", false},
                        {SidebarPage::Forwards, "forward-panel-title-text", false},
                        {SidebarPage::Credentials, "credential-panel-title-text", false},
                        {SidebarPage::Forwards, "forward-panel-title-text", true}};
  for (const bool with_host : {false, true}) {
    if (with_host) {
      built->workspace->hosts()->update([](hosts::HostData& d) {
        ASSERT_TRUE(hosts::add_host(d, hosts::new_host_draft("10.0.0.7", 22, "deploy", true, std::nullopt)));
      });
    }
    for (const auto language : {settings::UiLanguage::En, settings::UiLanguage::Ja}) {
      for (const float size : {14.0f, 18.0f}) {
        settings::update_settings(*built->settings(), [&](settings::AppSettings& s) {
          s.language = language;
          s.interface.font_size = size;
        });
        settle();
        for (const Page& p : pages) {
          if (p.with_host != with_host) continue;
          SCOPED_TRACE(std::string(p.title) + (language == settings::UiLanguage::Ja ? " in ja at " : " in en at ") +
                       std::to_string(int(size)) + " px");
          if (w->chrome().current_sidebar_page() != p.page) w->chrome().toggle_sidebar_page(p.page);
          settle();
          QList<int> sizes = splitter->sizes();
          sizes[1] += sizes[0] - kLeftMinimum;
          sizes[0] = kLeftMinimum;
          splitter->setSizes(sizes);
          settle();
          auto* sidebar = child<QWidget>(w, "workspace-sidebar");
          ASSERT_EQ(sidebar->width(), kLeftMinimum);
          auto* title = child<QLabel>(w, p.title);
          ASSERT_TRUE(title->isVisible());
          expect_whole_or_elided(*title, title->text(), *sidebar);
          // The kit's widgets declare no type of their own to Qt: found by their C++ type.
          std::vector<shared::EmptyState*> shown;
          for (auto* widget : sidebar->findChildren<QWidget*>())
            if (auto* empty = dynamic_cast<shared::EmptyState*>(widget); empty && empty->isVisible())
              shown.push_back(empty);
          ASSERT_EQ(shown.size(), 1u);
          for (QLabel* label : shown.front()->findChildren<QLabel*>()) {
            if (label->isVisible()) {
              EXPECT_TRUE(testsupport::label_drawn_whole_inside(*label, *sidebar));
            }
          }
          int buttons = 0;
          for (auto* widget : shown.front()->findChildren<QWidget*>()) {
            auto* button = dynamic_cast<shared::Button*>(widget);
            if (!button || !button->isVisible()) continue;
            ++buttons;
            expect_whole_or_elided(*button, button->text(), *sidebar);
          }
          EXPECT_GT(buttons, 0);
        }
      }
    }
  }
  settings::update_settings(*built->settings(), [](settings::AppSettings& s) {
    s.language = settings::UiLanguage::En;
    s.interface.font_size = 14.0f;
  });
}

// A change of the interface font size while the tabs are open leaves every title of the
// dock's tab strips whole, in the centre group and in a split beside it, as the titles a
// fresh start at that size makes: the strips take the titles' new heights, the broadcast
// control beside the tabs stands on their line, and the tool switch takes its new width.
TEST_F(WorkspaceChrome, TheTabStripsKeepTheirTitlesWholeWhenTheFontSizeChanges) {
  // Wide enough for each group's tabs beside the broadcast label at every size.
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {3200, 900}, true);
  Workspace* w = built->workspace;
  settings::update_settings(*built->settings(),
                            [](settings::AppSettings& s) { s.language = settings::UiLanguage::Ja; });
  w->open_local_terminal_tab(w->start_local_shell());
  w->open_local_terminal_tab(w->start_local_shell());
  dispatch(w, app::ActionId::OpenSettings);
  dispatch(w, app::ActionId::ToggleTerminalBroadcast);
  settle();
  // The second terminal in a group of its own, right of the centre one.
  QWidget* second = w->local_terminal_panel(2);
  ASSERT_NE(second, nullptr);
  w->dock()->move_panel(second, w->dock()->groups().front(), DropZone::Right);
  settle();
  ASSERT_EQ(w->dock()->groups().size(), 2u);
  // A terminal in front, for the tool switch beside the tabs.
  w->dock_tabs().activate({app::TabKind::LocalTerminal, 1});
  settle();
  auto set_size = [&](float size) {
    settings::update_settings(*built->settings(), [&](settings::AppSettings& s) { s.interface.font_size = size; });
    // Before the event loop runs again, when the window may be drawn already (uncovered by
    // the list the size was picked from), every strip of the window has its titles at their
    // new height: the strips stand as they stay, and what is under them is laid out once.
    int buttons = 0;
    for (QTabBar* bar : w->window()->findChildren<QTabBar*>())
      for (int i = 0; i < bar->count(); ++i)
        for (const auto side : {QTabBar::LeftSide, QTabBar::RightSide})
          if (QWidget* button = bar->tabButton(i, side); button && !button->isHidden()) {
            ++buttons;
            EXPECT_EQ(button->height(), button->sizeHint().height())
                << bar->objectName().toStdString() << " tab " << i << " at " << size << " px";
          }
    EXPECT_GT(buttons, 2);
    settle();
  };
  // The window's buttons whose icons the kit sized (the title bar's, the sidebars', the tabs'),
  // as against those a window sized for itself.
  std::vector<QPointer<QAbstractButton>> kit_sized;
  for (QAbstractButton* button : w->window()->findChildren<QAbstractButton*>())
    if ((dynamic_cast<shared::Button*>(button) || dynamic_cast<shared::IconButton*>(button)) &&
        !button->icon().isNull() && button->iconSize().height() == shared::kit_style().px(1))
      kit_sized.emplace_back(button);
  ASSERT_GT(kit_sized.size(), 5u);
  for (const float size : {18.0f, 20.0f, 12.0f, 14.0f}) {
    set_size(size);
    SCOPED_TRACE(std::to_string(int(size)) + " px");
    ASSERT_EQ(QApplication::font().pixelSize(), int(size)) << "the size reached the application";
    // Their icons are as large as a button made now draws them.
    for (const QPointer<QAbstractButton>& button : kit_sized)
      if (button) {
        EXPECT_EQ(button->iconSize().height(), shared::kit_style().px(1)) << button->objectName().toStdString();
      }
    for (TabGroup* group : w->dock()->groups()) {
      QTabBar* bar = group->tabBar();
      ASSERT_GT(bar->count(), 0);
      for (int i = 0; i < bar->count(); ++i) {
        QWidget* title = bar->tabButton(i, QTabBar::LeftSide);
        ASSERT_NE(title, nullptr);
        const std::string what = shared::testing::tab_title_name(title).toStdString();
        auto* name = title->findChild<QLabel*>(QStringLiteral("tab-name"));
        ASSERT_NE(name, nullptr) << what;
        EXPECT_EQ(name->font().pixelSize(), int(size)) << what;
        // The name is drawn whole: its full height, and its full width without "…".
        EXPECT_GE(name->contentsRect().height(), QFontMetrics(name->font()).height()) << what;
        EXPECT_EQ(shared::testing::tab_title_shown_name(title), shared::testing::tab_title_name(title)) << what;
        // As tall as a title made at this size, inside its tab.
        EXPECT_EQ(title->height(), title->sizeHint().height()) << what;
        const QRect tab = bar->tabRect(i);
        EXPECT_GE(title->geometry().top(), tab.top()) << what;
        EXPECT_LE(title->geometry().bottom(), tab.bottom()) << what;
      }
    }
    // The broadcast control in the corner of the centre group, beside its tabs.
    TabGroup* centre_group = w->dock()->groups().front();
    QWidget* controls = centre_group->cornerWidget(Qt::TopLeftCorner);
    ASSERT_NE(controls, nullptr);
    auto* broadcast = ui::find_element<shared::Button>(controls, "toggle-terminal-broadcast");
    ASSERT_NE(broadcast, nullptr);
    QTabBar* centre = centre_group->tabBar();
    // Its label has the room of a line of its font.
    EXPECT_GE(broadcast->contentsRect().height(), QFontMetrics(broadcast->font()).height());
    EXPECT_EQ(controls->mapTo(w, QPoint(0, controls->height())).y(),
              centre->mapTo(w, QPoint(0, centre->tabRect(0).bottom() + 1)).y());
    // The tool switch beside them is as wide as one made at this size, its names uncut.
    ToolSwitch* rail = testing::tool_switch(w->chrome());
    ASSERT_TRUE(rail->isVisible());
    ToolSwitch fresh;
    fresh.show_tools(testing::tools(*rail), std::nullopt, false);
    fresh.show();
    for (SidebarTool tool : testing::tools(*rail)) {
      const std::string id = "tool-" + std::string(settings::sidebar_tool_name(tool));
      auto* button = ui::find_element<QAbstractButton>(rail, id);
      auto* made = ui::find_element<QAbstractButton>(&fresh, id);
      ASSERT_TRUE(button && made) << id;
      EXPECT_EQ(button->size(), made->size()) << id;
    }
  }
  settings::update_settings(*built->settings(),
                            [](settings::AppSettings& s) { s.language = settings::UiLanguage::En; });
}

// The width of the left sidebar for each of its pages.
using SidebarWidths = std::map<SidebarPage, int>;

// What the window's chrome draws around its pages: the title bar, the status bar and the
// start page in the centre, by their element ids.
void add_drawn_chrome(Workspace* w, std::map<std::string, QImage>& drawn) {
  for (const char* id : {"title-bar", "status-bar", "recent-hosts"}) {
    auto* part = ui::find_element<QWidget>(w, id);
    if (part && part->isVisible()) drawn[id] = part->grab().toImage();
  }
}

// What the empty states of the left sidebar draw, each whole and its parts (icon, texts,
// buttons) by their element ids, its pages shown in turn, with the chrome around them. A
// sidebar kept its width across a change of the font size: `widths` gives the widths the
// pages are to be read at, or, when empty, takes theirs.
std::map<std::string, QImage> drawn_empty_states(Workspace* w, SidebarWidths& widths) {
  const bool take = widths.empty();
  std::map<std::string, QImage> drawn;
  auto* splitter = w->findChild<QSplitter*>("workspace-splitter");
  for (const SidebarPage page : {SidebarPage::Hosts, SidebarPage::Forwards, SidebarPage::Credentials}) {
    if (w->chrome().current_sidebar_page() != page) w->chrome().toggle_sidebar_page(page);
    settle();
    QList<int> sizes = splitter->sizes();
    if (take) {
      widths[page] = sizes[0];
    } else {
      sizes[1] += sizes[0] - widths[page];
      sizes[0] = widths[page];
      splitter->setSizes(sizes);
      settle();
    }
    for (QWidget* widget : w->chrome().sidebar()->findChildren<QWidget*>()) {
      auto* empty = dynamic_cast<shared::EmptyState*>(widget);
      if (!empty || !empty->isVisible()) continue;
      drawn[empty->objectName().toStdString()] = empty->grab().toImage();
      int part = 0;
      for (QWidget* shown : empty->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (shown->isVisible())
          drawn[empty->objectName().toStdString() + "/" + std::to_string(part++) + " " +
                shown->objectName().toStdString()] = shown->grab().toImage();
    }
    if (page == SidebarPage::Hosts) add_drawn_chrome(w, drawn);
  }
  return drawn;
}

// A window started on these settings, applied before it is made as the program applies them.
std::unique_ptr<TestWorkspace> start_at(const fs::path& data, const std::string& settings_json) {
  fs::create_directories(data);
  std::ofstream(data / "settings.json") << settings_json;
  settings::SettingsRuntime(settings::load_settings(data / "settings.json").store, {}).apply();
  return build_test_workspace(data, std::nullopt, false, {1280, 720}, true);
}

// An empty state made before the interface font size changed draws as one made at the new
// size: in each of the left sidebar's pages its texts wrap for the room they have, in each
// language; and the bars and the start page around them are drawn as at a start at that size.
TEST_F(WorkspaceChrome, EmptyStatesWrapTheirTextsAsAFreshStartAtTheNewFontSize) {
  for (const char* language : {"en", "ja"}) {
    for (const int size : {18, 20, 12}) {
      SCOPED_TRACE(std::string(language) + ", " + std::to_string(size) + " px");
      testsupport::TempDir live_data("korvane-empty-live"), fresh_data("korvane-empty-fresh");
      const std::string common =
          R"("local_terminal": {"shell": "/bin/sh"}, "language": ")" + std::string(language) + '"';
      std::map<std::string, QImage> live, fresh;
      SidebarWidths widths;
      {
        auto built = start_at(fresh_data.path(),
                              "{" + common + R"(, "interface": {"font_size": )" + std::to_string(size) + "}}");
        ASSERT_EQ(QApplication::font().pixelSize(), size);
        fresh = drawn_empty_states(built->workspace, widths);
      }
      {
        auto built = start_at(live_data.path(), "{" + common + "}");
        ASSERT_EQ(QApplication::font().pixelSize(), 14);
        SidebarWidths before;
        drawn_empty_states(built->workspace, before);  // each page made at the size before
        settings::update_settings(*built->settings(),
                                  [&](settings::AppSettings& s) { s.interface.font_size = float(size); });
        settle();
        ASSERT_EQ(QApplication::font().pixelSize(), size);
        live = drawn_empty_states(built->workspace, widths);
      }
      for (const char* part : {"host-empty/1 empty-title", "title-bar", "status-bar", "recent-hosts"})
        ASSERT_TRUE(fresh.contains(part)) << part;
      for (const auto& [part, image] : fresh) {
        ASSERT_TRUE(live.contains(part)) << part;
        EXPECT_TRUE(live[part] == image) << part << " draws otherwise in " << live[part].width() << "x"
                                         << live[part].height() << " px than one made at this size in " << image.width()
                                         << "x" << image.height();
      }
    }
  }
  // The next tests start at the default size.
  testsupport::TempDir defaults("korvane-empty-defaults");
  start_at(defaults.path(), R"({"local_terminal": {"shell": "/bin/sh"}})");
  i18n::set_locale("en");
}

// Japanese breaks a line between almost any two letters: an empty state's paragraph must
// not end on a line of one letter (with its full stop), in each page of the left sidebar
// and on the start page, at each interface font size and sidebar width.
TEST_F(WorkspaceChrome, AnEmptyStatesLastLineHoldsMoreThanOneLetter) {
  for (const int size : {14, 18, 20, 12}) {
    for (const int sidebar : {0, -40, 60}) {
      SCOPED_TRACE(std::to_string(size) + " px, sidebar " + std::to_string(sidebar));
      testsupport::TempDir data("korvane-empty-lines");
      auto built = start_at(data.path(), R"({"local_terminal": {"shell": "/bin/sh"}, "language": "ja", )"
                                         R"("interface": {"font_size": )" +
                                             std::to_string(size) + "}}");
      Workspace* w = built->workspace;
      auto* splitter = w->findChild<QSplitter*>("workspace-splitter");
      settle();
      const int width = splitter->sizes()[0];
      int checked = 0;
      const auto check = [&](QWidget* root) {
        for (auto* empty : root->findChildren<shared::EmptyState*>()) {
          if (!empty->isVisible()) continue;
          for (auto* label : empty->findChildren<QLabel*>()) {
            if (label->objectName() != "empty-title" && label->objectName() != "empty-description") continue;
            if (!label->isVisible()) continue;
            ++checked;
            const QStringList lines = testsupport::drawn_lines(*label);
            ASSERT_FALSE(lines.isEmpty()) << empty->objectName().toStdString();
            if (lines.size() < 2) continue;
            const auto letters =
                std::count_if(lines.back().begin(), lines.back().end(), [](QChar c) { return c.isLetterOrNumber(); });
            EXPECT_GT(letters, 1) << empty->objectName().toStdString() << " " << label->objectName().toStdString()
                                  << ": " << lines.join(QStringLiteral(" | ")).toStdString();
          }
        }
      };
      for (const SidebarPage page : {SidebarPage::Hosts, SidebarPage::Forwards, SidebarPage::Credentials}) {
        if (w->chrome().current_sidebar_page() != page) w->chrome().toggle_sidebar_page(page);
        settle();
        QList<int> sizes = splitter->sizes();
        sizes[1] += sizes[0] - (width + sidebar);
        sizes[0] = width + sidebar;
        splitter->setSizes(sizes);
        settle();
        check(w->chrome().sidebar());
      }
      check(w->chrome().dock_skin()->start_page());
      EXPECT_GT(checked, 3);
    }
  }
  // The next tests start at the default size, in English.
  testsupport::TempDir defaults("korvane-empty-defaults");
  start_at(defaults.path(), R"({"local_terminal": {"shell": "/bin/sh"}})");
  i18n::set_locale("en");
}

// A tab strip with the broadcast control, narrow to wide and with few tabs to many, of every
// kind of tab title: the front tab is always shown whole beside the control and the arrows,
// with its buttons and the start of its name drawn; every tab comes into view by the arrows;
// and at every point of the strip the mouse reaches what is drawn there.
TEST_F(WorkspaceChrome, TheTabStripShowsItsFrontTabAndReachesEveryTab) {
  struct Case {
    int window_width;
    bool left_sidebar;
    bool tool_sidebar;
    bool split;  // the centre in two groups side by side, the tabs in the left one
    const char* locale;
    std::vector<int> counts;  // tabs of the strip, looked at as they come
  };
  const Case cases[] = {
      {1600, false, false, false, "en", {1, 2, 3, 5, 8}},
      {1600, true, true, false, "en", {1, 3, 8}},
      {1600, true, false, true, "ja", {2, 4, 8}},
      {1100, true, true, true, "en", {2, 3, 5, 8}},
      {900, true, true, true, "ja", {2, 8}},
  };
  for (const Case& c : cases) {
    const std::string row = std::to_string(c.window_width) + (c.left_sidebar ? " left" : "") +
                            (c.tool_sidebar ? " tools" : "") + (c.split ? " split" : "") + " " + c.locale;
    SCOPED_TRACE(row);
    i18n::set_locale(c.locale);
    testsupport::TempDir data{"korvane-strip"};
    auto built = build_test_workspace(data.path(), std::nullopt, false, {c.window_width, 900});
    Workspace* w = built->workspace;
    const bool left_open = w->chrome().current_sidebar_page().has_value();
    if (left_open != c.left_sidebar) dispatch(w, app::ActionId::ToggleHostPanel);
    if (c.left_sidebar) {
      // Widened, as a user drags it.
      auto* splitter = w->findChild<QSplitter*>("workspace-splitter");
      QList<int> sizes = splitter->sizes();
      sizes[1] -= 420 - sizes[0];
      sizes[0] = 420;
      splitter->setSizes(sizes);
    }
    if (c.tool_sidebar) toggle_tool(w, SidebarTool::Snippets);
    dispatch(w, app::ActionId::ToggleTerminalBroadcast);
    // The widest titles: an SSH tab with its SFTP and Reconnect buttons (its connection is
    // refused), and the settings tab; and an SFTP tab of the same host.
    hosts::HostInput draft = hosts::new_host_draft("127.0.0.1", 1, "nobody", true, std::nullopt);
    draft.name = "a-rather-long-host-name.example.internal";
    auto host = w->hosts()->update([&](hosts::HostData& d) { return hosts::add_host(d, std::move(draft)); });
    ASSERT_TRUE(host);
    int opened = 0;
    if (c.split) {
      // The first tab stays, the second goes to a group of its own on the right.
      w->open_local_terminal_tab(w->start_local_shell());
      w->open_local_terminal_tab(w->start_local_shell());
      w->dock()->move_panel(w->dock()->panels().back(), w->dock()->groups().front(), DropZone::Right);
      // The keys back in the first one.
      w->dock_tabs().activate({app::TabKind::LocalTerminal, 1});
      opened = 1;
    }
    const auto open_next = [&] {
      // New tabs go to the active group, the first, which then holds the active tab and the
      // control.
      if (opened == 1)
        w->open_terminal_tab(*host);
      else if (opened == 3)
        dispatch(w, app::ActionId::OpenSettings);
      else if (opened == 5)
        w->open_explorer_tab(*host);
      else
        w->open_local_terminal_tab(w->start_local_shell());
      ++opened;
    };
    for (int count : c.counts) {
      while (opened < count) open_next();
      TabGroup* group = w->dock()->groups().front();
      QTabBar* bar = group->tabBar();
      ASSERT_EQ(bar->count(), count);
      wait_for_tab_titles(bar);
      auto* controls = w->findChild<QWidget*>("tab-bar-controls");
      ASSERT_TRUE(controls && controls->parentWidget() == group) << "the control stands in the first group";
      const auto arrows = bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
      // Where the tabs end: the arrows stand at the bar's end while they show.
      const auto tabs_end = [&] {
        int end = bar->width();
        for (auto* arrow : arrows)
          if (arrow->isVisible()) end = std::min(end, arrow->x());
        return end;
      };
      const auto whole = [&](int i) {
        const QRect tab = bar->tabRect(i);
        return tab.left() >= 0 && tab.right() < tabs_end();
      };
      const auto title_of = [&](int i) { return bar->tabButton(i, QTabBar::LeftSide); };
      // Where an arrow leaves the strip while it goes on, a whole tab starts it: no piece of
      // the tab before, empty or showing its name alone beside the whole tabs after it.
      const auto expect_whole_start = [&](const std::string& when) {
        for (int i = 0; i < count; ++i) {
          const QRect tab = bar->tabRect(i);
          EXPECT_FALSE(tab.left() < 0 && tab.right() >= 0)
              << when << ": a piece of " << tab.right() + 1 << " px of tab " << i << " at the strip's start";
        }
      };
      for (int front = 0; front < count; ++front) {
        const std::string when = std::to_string(count) + " tabs, tab " + std::to_string(front) + " in front";
        bar->setCurrentIndex(front);
        settle();
        const QRect control(controls->mapTo(w, QPoint(0, 0)), controls->size());
        const QRect strip(bar->mapTo(w, QPoint(0, 0)), bar->size());
        EXPECT_LE(control.right(), strip.left()) << when;
        expect_no_bare_close(bar, tabs_end(), when);
        expect_drawn_whole(bar, tabs_end(), when);
        expect_empty_pieces_inert(bar, tabs_end(), when);
        expect_no_empty_room_before_arrows(bar, tabs_end(), when);
        // An arrow is greyed exactly when nothing lies beyond the strip's edge on its side,
        // and a click on a greyed one changes nothing: no other tab comes to the front and
        // the strip stays where it is.
        for (QToolButton* arrow : arrows) {
          if (!arrow->isVisible()) continue;
          const bool back = arrow->arrowType() == Qt::LeftArrow;
          const bool beyond = back ? bar->tabRect(0).left() < 0 : bar->tabRect(count - 1).right() >= tabs_end();
          EXPECT_EQ(arrow->isEnabled(), beyond) << when << (back ? ": the back arrow" : ": the onward arrow");
          if (arrow->isEnabled()) continue;
          const QRect first = bar->tabRect(0);
          for (const QPoint at : {arrow->rect().center(), QPoint(1, 1), arrow->rect().bottomRight() - QPoint(1, 1)}) {
            QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, arrow->mapTo(w->window(), at));
            settle();
            EXPECT_EQ(bar->currentIndex(), front) << when << ": a click on a greyed arrow";
            EXPECT_EQ(bar->tabRect(0), first) << when << ": a click on a greyed arrow";
          }
        }
        EXPECT_TRUE(whole(front)) << when << ": " << bar->tabRect(front).x() << "+" << bar->tabRect(front).width()
                                  << " in " << tabs_end();
        QWidget* title = title_of(front);
        ASSERT_TRUE(title) << when;
        EXPECT_TRUE(title->isVisible()) << when;
        EXPECT_TRUE(bar->tabRect(front).contains(title->geometry())) << when;
        EXPECT_GE(title->width(), title->minimumSizeHint().width()) << when << ": its marks and buttons whole";
        if (auto* closable = dynamic_cast<shared::ClosableTabTitle*>(title)) {
          const QString name = shared::testing::tab_title_name(closable);
          const QString shown = shared::testing::tab_title_shown_name(closable);
          // Cut in its middle, the name keeps both its ends.
          const qsizetype cut = shown.indexOf(QChar(0x2026));
          EXPECT_TRUE(shown == name || (cut > 0 && cut < shown.size() - 1 && name.startsWith(shown.left(cut)) &&
                                        name.endsWith(shown.mid(cut + 1))))
              << when << ": " << shown.toStdString() << " of " << name.toStdString();
          // What the window draws there is the name: more than one colour.
          auto* label = closable->findChild<QWidget*>(QStringLiteral("tab-name"));
          const QImage drawn = w->grab(QRect(label->mapTo(w, QPoint(0, 0)), label->size())).toImage();
          bool inked = false;
          for (int y = 0; y < drawn.height() && !inked; ++y)
            for (int x = 0; x < drawn.width() && !inked; ++x) inked = drawn.pixel(x, y) != drawn.pixel(0, 0);
          EXPECT_TRUE(inked) << when << ": the name is not drawn";
          if (shown != name) {
            EXPECT_EQ(tooltip_over(label).toStdString(), name.toStdString()) << when << ": the cut name's tooltip";
          }
        }
        // Across the group's strip, a point at a time: the mouse reaches what is drawn there,
        // a tab's own title or the bar under it, an arrow, or the control.
        const int y = strip.center().y();
        const QPoint group_at = group->mapTo(w, QPoint(0, 0));
        for (int x = group_at.x(); x < group_at.x() + group->width(); x += 2) {
          const QPoint at(x, y);
          QWidget* under = w->childAt(at);
          ASSERT_TRUE(under) << when << " at " << x;
          if (QWidget* cover = cover_over(w, under, at)) {
            ADD_FAILURE() << when << " at " << x << ": " << cover->objectName().toStdString() << " lies over "
                          << under->objectName().toStdString();
            break;
          }
          if (control.contains(at)) {
            EXPECT_TRUE(inside(under, controls)) << when << " at " << x;
            continue;
          }
          if (!strip.contains(at)) continue;
          const QPoint in_bar = bar->mapFrom(w, at);
          if (in_bar.x() >= tabs_end()) {
            EXPECT_TRUE(std::any_of(arrows.begin(), arrows.end(), [&](QToolButton* a) { return inside(under, a); }))
                << when << " at " << x;
            continue;
          }
          const int tab = bar->tabAt(in_bar);
          EXPECT_TRUE(under == bar || (tab >= 0 && inside(under, title_of(tab))))
              << when << " at " << x << ": " << under->objectName().toStdString() << " over tab " << tab;
        }
      }
      // Ctrl+Tab brings each tab to the front in turn, and round the end to the first again.
      for (int step = 1; step <= count; ++step) {
        dispatch(w, app::ActionId::NextTab);
        settle();
        const std::string when = std::to_string(count) + " tabs, Ctrl+Tab " + std::to_string(step);
        EXPECT_TRUE(whole(bar->currentIndex())) << when;
        expect_drawn_whole(bar, tabs_end(), when);
        expect_no_empty_room_before_arrows(bar, tabs_end(), when);
      }
      // Every other group of the centre shows its front tab whole too.
      for (TabGroup* other : w->dock()->groups()) {
        QTabBar* b = other->tabBar();
        const QRect tab = b->tabRect(b->currentIndex());
        QWidget* title = b->tabButton(b->currentIndex(), QTabBar::LeftSide);
        EXPECT_TRUE(tab.left() >= 0 && tab.right() < b->width() && title && title->isVisible() &&
                    title->width() >= title->minimumSizeHint().width())
            << count << " tabs: a group of " << b->count();
      }
      // The arrows bring every tab into view, from the first to the last.
      bar->setCurrentIndex(0);
      settle();
      std::vector<bool> seen(std::size_t(count), false);
      QToolButton* onward = nullptr;
      for (auto* arrow : arrows)
        if (arrow->arrowType() == Qt::RightArrow) onward = arrow;
      for (int step = 0; step <= count; ++step) {
        expect_no_bare_close(bar, tabs_end(), std::to_string(count) + " tabs, scrolled " + std::to_string(step));
        expect_drawn_whole(bar, tabs_end(), std::to_string(count) + " tabs, scrolled " + std::to_string(step));
        expect_empty_pieces_inert(bar, tabs_end(), std::to_string(count) + " tabs, scrolled " + std::to_string(step));
        expect_no_empty_room_before_arrows(bar, tabs_end(),
                                           std::to_string(count) + " tabs, scrolled " + std::to_string(step));
        for (int i = 0; i < count; ++i)
          if (whole(i)) seen[std::size_t(i)] = true;
        if (!onward || !onward->isVisible() || !onward->isEnabled()) break;
        onward->click();
        settle();
        if (onward->isEnabled()) expect_whole_start(std::to_string(count) + " tabs, scrolled " + std::to_string(step));
      }
      for (int i = 0; i < count; ++i)
        EXPECT_TRUE(seen[std::size_t(i)]) << count << " tabs: tab " << i << " never shown";
      // A touchpad moves the strip a few pixels at a time, through every way that the strip's
      // start and its arrows cut a tab, back to the start and on to the end again: each step
      // draws every title whole or as its name.
      if (count == c.counts.back() && onward && onward->isVisible()) {
        int strokes = 0;
        const bool failed_before = HasFailure();
        for (const int dx : {7, -5}) {
          // One faulty step is reported, not each of the hundreds after it.
          for (int step = 0; step < 1000 && failed_before == HasFailure(); ++step) {
            const int first = bar->tabRect(0).left();
            stroke_sideways(bar, dx);
            if (bar->tabRect(0).left() == first) break;
            ++strokes;
            expect_drawn_whole(bar, tabs_end(), std::to_string(count) + " tabs, stroked to " + std::to_string(first));
          }
        }
        EXPECT_GT(strokes, 20) << count << " tabs: the touchpad moves the strip";
        EXPECT_EQ(bar->currentIndex(), 0) << count << " tabs: a stroke switches no tab";
        EXPECT_LT(bar->tabRect(count - 1).right(), tabs_end()) << count << " tabs: the stroke reaches the end";
      }
      // Taken back to the start by the arrows while the last tab is in front, the strip stays
      // there: a click on the greyed back arrow moves nothing, and nor does another tab's
      // title changing, after which the bar lays its tabs out again.
      QToolButton* back = nullptr;
      for (auto* arrow : arrows)
        if (arrow->arrowType() == Qt::LeftArrow) back = arrow;
      if (back && back->isVisible()) {
        bar->setCurrentIndex(count - 1);
        settle();
        for (int step = 0; step <= count && back->isEnabled(); ++step) {
          back->click();
          settle();
          expect_whole_start(std::to_string(count) + " tabs, back " + std::to_string(step + 1));
        }
        const std::string when = std::to_string(count) + " tabs, back at the start";
        ASSERT_FALSE(back->isEnabled()) << when;
        QWidget* top = bar->window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, back->mapTo(top, back->rect().center()));
        settle();
        EXPECT_EQ(bar->tabRect(0).left(), 0) << when << ", the greyed arrow clicked";
        auto* first = dynamic_cast<shared::ClosableTabTitle*>(title_of(0));
        ASSERT_TRUE(first) << when;
        const QString renamed = QStringLiteral("renamed-%1").arg(count);
        w->local_terminal_panel(1)->view().send_terminal_input(
            terminal::InputBytes{"printf '\\033]0;%s\\007' " + renamed.toStdString() + "\r"});
        ASSERT_TRUE(QTest::qWaitFor([&] {
          auto* now = dynamic_cast<shared::ClosableTabTitle*>(title_of(0));
          return now && shared::testing::tab_title_name(now) == renamed;
        })) << when;
        settle();
        EXPECT_EQ(bar->currentIndex(), count - 1) << when;
        EXPECT_EQ(bar->tabRect(0).left(), 0) << when << ", a title changed";
        EXPECT_FALSE(back->isEnabled()) << when << ", a title changed";
        expect_no_bare_close(bar, tabs_end(), when);
        expect_drawn_whole(bar, tabs_end(), when);
      }
      // Moved by the arrows to where its front tab shows whole again, the strip keeps that tab
      // in view when it narrows: broadcast, turned on after the move, gives the tabs their tick
      // boxes back and the control its longer label.
      dispatch(w, app::ActionId::ToggleTerminalBroadcast);
      settle();
      if (back && back->isVisible()) {
        bar->setCurrentIndex(count - 1);
        settle();
        for (int step = 0; step <= count && back->isEnabled(); ++step) {
          back->click();
          settle();
        }
        for (int step = 0; step <= count && onward->isEnabled(); ++step) {
          onward->click();
          settle();
        }
        const std::string when = std::to_string(count) + " tabs, broadcast turned on at the strip's end";
        ASSERT_TRUE(whole(count - 1)) << when << ": the last tab before";
        dispatch(w, app::ActionId::ToggleTerminalBroadcast);
        settle();
        EXPECT_TRUE(whole(count - 1)) << when << ": " << bar->tabRect(count - 1).x() << " in " << tabs_end();
        expect_drawn_whole(bar, tabs_end(), when);
      } else {
        dispatch(w, app::ActionId::ToggleTerminalBroadcast);
        settle();
      }
    }
  }
  i18n::set_locale("en");

  // Broadcast tiles its five targets in three columns: every pane shows its front tab whole.
  testsupport::TempDir data{"korvane-strip-grid"};
  auto built = build_test_workspace(data.path(), std::nullopt, false, {1100, 900});
  Workspace* w = built->workspace;
  toggle_tool(w, SidebarTool::Snippets);
  for (int i = 0; i < 7; ++i) w->open_local_terminal_tab(w->start_local_shell());
  wait_for_tab_titles(w->dock()->groups().front()->tabBar());
  dispatch(w, app::ActionId::ToggleTerminalBroadcast);
  for (std::uint64_t key = 1; key <= 5; ++key)
    ASSERT_TRUE(QTest::qWaitFor([&] {
      ui::dispatch_action(
          w, ui::ActionValue(app::make_action(app::ActionId::SetBroadcastTarget,
                                              app::BroadcastTarget{{app::TabKind::LocalTerminal, key}, true})));
      return w->broadcast().targets().size() == key;
    })) << "terminal "
        << key;
  settle();
  ASSERT_EQ(w->dock()->groups().size(), 5u);
  for (TabGroup* group : w->dock()->groups()) {
    QTabBar* bar = group->tabBar();
    for (int front = 0; front < bar->count(); ++front) {
      bar->setCurrentIndex(front);
      settle();
      const QRect tab = bar->tabRect(front);
      int end = bar->width();
      for (auto* arrow : bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (arrow->isVisible()) end = std::min(end, arrow->x());
      QWidget* title = bar->tabButton(front, QTabBar::LeftSide);
      EXPECT_TRUE(tab.left() >= 0 && tab.right() < end) << "a pane of " << group->width() << " px, tab " << front;
      EXPECT_TRUE(title && title->isVisible() && title->width() >= title->minimumSizeHint().width())
          << "a pane of " << group->width() << " px, tab " << front;
      // The titles differ only in their terminal's number, at their end: a shortened one keeps it.
      auto* closable = dynamic_cast<shared::ClosableTabTitle*>(title);
      ASSERT_TRUE(closable);
      const QString name = shared::testing::tab_title_name(closable);
      const QString shown = shared::testing::tab_title_shown_name(closable);
      const QString number = name.section(QLatin1Char(' '), -1);
      EXPECT_TRUE(shown.endsWith(number)) << "a pane of " << group->width() << " px shows \"" << shown.toStdString()
                                          << "\" of \"" << name.toStdString() << "\"";
      expect_no_bare_close(bar, end, "a pane of " + std::to_string(group->width()) + " px");
      expect_drawn_whole(bar, end, "a pane of " + std::to_string(group->width()) + " px");
    }
  }
}

// The interface font size changed while the user left the strip away from its front tab (the
// settings, where the size is chosen): the tabs take new widths, and the strip brings its
// front tab into view, at each size and back.
TEST_F(WorkspaceChrome, TheTabStripShowsItsFrontTabAfterTheFontSizeChanges) {
  auto built = start_at(data_.path(), R"({"local_terminal": {"shell": "/bin/sh"}})");
  Workspace* w = built->workspace;
  for (int i = 0; i < 6; ++i) w->open_local_terminal_tab(w->start_local_shell());
  dispatch(w, app::ActionId::OpenSettings);
  w->open_local_terminal_tab(w->start_local_shell());
  w->open_local_terminal_tab(w->start_local_shell());
  QTabBar* bar = w->dock()->groups().front()->tabBar();
  wait_for_tab_titles(bar);
  dispatch(w, app::ActionId::OpenSettings);
  settle();
  const int front = bar->currentIndex();
  ASSERT_EQ(w->dock()->groups().front()->widget(front), w->dock()->panels()[6]) << "the settings in front";
  QToolButton* back = nullptr;
  for (auto* arrow : bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
    if (arrow->arrowType() == Qt::LeftArrow) back = arrow;
  ASSERT_TRUE(back && back->isVisible() && back->isEnabled()) << "the strip scrolls";
  for (int step = 0; step < bar->count() && back->isEnabled(); ++step) {
    back->click();
    settle();
  }
  const auto tabs_end = [&] {
    int end = bar->width();
    for (auto* arrow : bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
      if (arrow->isVisible()) end = std::min(end, arrow->x());
    return end;
  };
  ASSERT_GT(bar->tabRect(front).right(), tabs_end()) << "the settings tab out of view";
  for (const int size : {18, 14}) {
    settings::update_settings(*built->settings(),
                              [&](settings::AppSettings& s) { s.interface.font_size = float(size); });
    settle();
    wait_for_tab_titles(bar);
    const std::string when = "at " + std::to_string(size) + " px";
    EXPECT_EQ(bar->currentIndex(), front) << when;
    const QRect tab = bar->tabRect(front);
    EXPECT_TRUE(tab.left() >= 0 && tab.right() < tabs_end())
        << when << ": " << tab.x() << "+" << tab.width() << " in " << tabs_end();
    expect_no_bare_close(bar, tabs_end(), when);
    expect_drawn_whole(bar, tabs_end(), when);
    expect_empty_pieces_inert(bar, tabs_end(), when);
    expect_no_empty_room_before_arrows(bar, tabs_end(), when);
  }
  // The next tests start at the default size.
  testsupport::TempDir defaults("korvane-strip-defaults");
  start_at(defaults.path(), R"({"local_terminal": {"shell": "/bin/sh"}})");
}

// A press and its release at `at` of `target`, through the window as the windowing system
// hands them over, the event loop run after each.
void click_at(QWidget* target, QPoint at) {
  QWindow* window = target->window()->windowHandle();
  const QPoint point = target->mapTo(target->window(), at);
  QTest::mouseMove(window, point);
  QTest::mousePress(window, Qt::LeftButton, {}, point);
  settle();
  QTest::mouseRelease(window, Qt::LeftButton, {}, point);
  settle();
}

// The group whose tab bar holds the broadcast control.
TabGroup* control_group(Workspace* w) {
  auto* controls = w->findChild<QWidget*>("tab-bar-controls");
  return controls ? dynamic_cast<TabGroup*>(controls->parentWidget()) : nullptr;
}

// A click on the name of the panel's tab, as the user moves the keys there; true once the
// broadcast control has followed them to its group.
bool keys_to_panel(Workspace* w, QWidget* panel) {
  TabGroup* group = w->dock()->group_of(panel);
  if (!group) return false;
  QWidget* title = group->tabBar()->tabButton(group->indexOf(panel), QTabBar::LeftSide);
  auto* name = title ? title->findChild<QWidget*>(QStringLiteral("tab-name")) : nullptr;
  if (!name) return false;
  click_at(name, name->rect().center());
  const bool followed = QTest::qWaitFor([&] { return control_group(w) == group; }, 20000);
  settle();
  return followed;
}

// The drawn widths of the Hosts sidebar, then of each group of the dock.
std::vector<int> drawn_widths(Workspace* w) {
  std::vector<int> widths{w->chrome().sidebar()->width()};
  for (TabGroup* group : w->dock()->groups()) widths.push_back(group->width());
  return widths;
}

// A 1280 x 720 window at the interface font size `font` with the settings, an SSH tab of a
// loopback server and a local shell side by side, in three groups, the SSH shell running.
struct LoopbackSplit {
  explicit LoopbackSplit(int font) {
    trust_loopback_server(server, home.path(), data.path());
    built = start_at(data.path(), R"({"local_terminal": {"shell": "/bin/sh"}, "interface": {"font_size": )" +
                                      std::to_string(font) + "}}");
    Workspace* w = built->workspace;
    host = add_loopback_host(*w, server, "box");
    dispatch(w, app::ActionId::OpenSettings);
    w->open_terminal_tab(host);
    w->open_local_terminal_tab(w->start_local_shell());
    settings = w->dock_tabs().panels().settings_tab();
    terminal::TerminalPanel* remote = w->terminal_panel(1);
    ssh = remote;
    local = w->local_terminal_panel(1);
    if (!settings || !ssh || !local) {
      built.reset();
      return;
    }
    DockArea* dock = w->dock();
    dock->move_panel(ssh, dock->group_of(settings), DropZone::Right);
    dock->move_panel(local, dock->group_of(ssh), DropZone::Right);
    const bool running = QTest::qWaitFor(
        [&] { return remote->view().engine().lifecycle().state == terminal::LifecycleState::Running; }, 30000);
    settle();
    if (!running || dock->groups().size() != 3) built.reset();
  }
  testsupport::TempDir data{"korvane-split-data"};
  testsupport::TempDir home{"korvane-split-home"};
  testsupport::ScopedEnv no_agent{"SSH_AUTH_SOCK", "/nonexistent/agent"};
  testsupport::ScopedEnv env_home{"HOME", home.path().string()};
  testsupport::SshdServer server{quick_shell()};
  std::unique_ptr<TestWorkspace> built;
  hosts::Id host{};
  QWidget* settings = nullptr;
  QWidget* ssh = nullptr;
  QWidget* local = nullptr;
};

// The broadcast control moves to the group the user works in. In a window so narrow that
// the groups stand at their least, that moves no splitter: no group, and none of the
// terminals in them, changes its size as the keys go from one group to another.
TEST_F(WorkspaceChrome, TheControlMovingToAnotherGroupMovesNoSplitter) {
  auto built = start_at(data_.path(), R"({"local_terminal": {"shell": "/bin/sh"}, "interface": {"font_size": 18}})");
  Workspace* w = built->workspace;
  for (int i = 0; i < 3; ++i) w->open_local_terminal_tab(w->start_local_shell());
  DockArea* dock = w->dock();
  dock->move_panel(w->local_terminal_panel(2), dock->groups().front(), DropZone::Right);
  dock->move_panel(w->local_terminal_panel(3), dock->group_of(w->local_terminal_panel(2)), DropZone::Right);
  settle();
  ASSERT_EQ(dock->groups().size(), 3u);
  const auto widths = [&] {
    std::vector<int> now;
    for (TabGroup* group : dock->groups()) now.push_back(group->width());
    return now;
  };
  // A click on the tab's name, as the user moves the keys; the control follows them once the
  // window has told the workspace where they went.
  const auto keys_to = [&](std::uint64_t terminal) {
    QWidget* panel = w->local_terminal_panel(terminal);
    TabGroup* group = dock->group_of(panel);
    QWidget* title = group->tabBar()->tabButton(group->indexOf(panel), QTabBar::LeftSide);
    auto* name = title ? title->findChild<QWidget*>(QStringLiteral("tab-name")) : nullptr;
    if (name) click_at(name, name->rect().center());
    const bool followed = QTest::qWaitFor([&] { return control_group(w) == group; }, 20000);
    settle();
    return followed;
  };
  for (const int width : {1280, 800, 640}) {
    built->window.resize(width, 720);
    w->resize(width, 720);
    settle();
    ASSERT_TRUE(keys_to(1));
    const std::vector<int> before = widths();
    for (const std::uint64_t front : {2, 3, 1, 3}) {
      ASSERT_TRUE(keys_to(front)) << "the control moved to the group of terminal " << front << " in a " << width
                                  << " px window";
      EXPECT_EQ(widths(), before) << width << " px window, the keys in the group of terminal " << front;
    }
  }
  built.reset();
  // The settings, an SSH tab and a local shell side by side, each group a little wider than
  // its least as the user dragged the handles: the settings page, wider than its strip, sets
  // that group's least, and the sidebar and no group moves as the keys go round.
  for (const int font : {14, 18}) {
    SCOPED_TRACE("font " + std::to_string(font));
    LoopbackSplit split(font);
    ASSERT_TRUE(split.built);
    Workspace* sw = split.built->workspace;
    const std::vector<QWidget*> panels{split.settings, split.ssh, split.local};
    for (QWidget* panel : panels) ASSERT_TRUE(keys_to_panel(sw, panel));
    ASSERT_TRUE(keys_to_panel(sw, split.settings));
    for (QWidget* panel : {split.settings, split.ssh}) {
      TabGroup* group = sw->dock()->group_of(panel);
      const int wanted = group->minimumSizeHint().width() + 16;
      ASSERT_TRUE(testing::drag_group_edge(group, wanted));
      ASSERT_EQ(group->width(), wanted) << "dragged";
    }
    TabGroup* last = sw->dock()->group_of(split.local);
    ASSERT_GT(last->width(), last->minimumSizeHint().width());
    const std::vector<int> before = drawn_widths(sw);
    for (QWidget* front : {split.ssh, split.settings, split.local, split.settings, split.ssh, split.local}) {
      ASSERT_TRUE(keys_to_panel(sw, front)) << "the control moved";
      EXPECT_EQ(drawn_widths(sw), before) << "the keys in the group of " << front->objectName().toStdString();
      EXPECT_EQ(sw->dock_tabs().panels().settings_tab(), split.settings) << "the settings stay open";
    }
  }
  // The next tests start at the default size.
  testsupport::TempDir defaults("korvane-control-room-defaults");
  start_at(defaults.path(), R"({"local_terminal": {"shell": "/bin/sh"}})");
}

// A tab opened in a group of a split takes the room the group has: the Hosts sidebar and
// every group keep their drawn widths, for a tab whose page asks for more than the group has
// (an SFTP tab beside a shell, the settings in the group beside).
TEST_F(WorkspaceChrome, OpeningATabInAGroupMovesNoSplitter) {
  for (const int font : {14, 18}) {
    SCOPED_TRACE("font " + std::to_string(font));
    LoopbackSplit split(font);
    ASSERT_TRUE(split.built);
    Workspace* w = split.built->workspace;
    DockArea* dock = w->dock();
    // No tool offered for any tab: no column of tools comes or goes with the tab in front.
    settings::update_settings(*split.built->settings(), [](settings::AppSettings& s) {
      for (int i = 0; i < settings::kSidebarToolCount; ++i)
        settings::set_sidebar_tool(s.sidebar_tools, static_cast<SidebarTool>(i), false);
    });
    dock->move_panel(split.settings, dock->group_of(split.local), DropZone::Center);
    settle();
    for (QWidget* panel : {split.local, split.ssh}) ASSERT_TRUE(keys_to_panel(w, panel));
    TabGroup* group = dock->group_of(split.ssh);
    // Room for the strip of either tab, not for the SFTP page.
    ASSERT_TRUE(testing::drag_group_edge(group, 300));
    ASSERT_EQ(group->width(), 300);
    const std::vector<int> before = drawn_widths(w);
    ExplorerTab* tab = open_sftp_tab(*w, split.host);
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(dock->group_of(tab), group) << "opened beside the keys";
    settle();
    EXPECT_EQ(drawn_widths(w), before) << "the sidebar, then each group";
  }
  testsupport::TempDir defaults("korvane-open-tab-defaults");
  start_at(defaults.path(), R"({"local_terminal": {"shell": "/bin/sh"}})");
}

// A click on a tab of a group that does not hold the keys hands them to that tab, whether it
// was behind or in front: the keys go to its terminal, the broadcast control moves to its
// group, and the next new tab, of any kind, opens beside it.
TEST_F(WorkspaceChrome, AClickOnATabMakesItsGroupTheActiveOne) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  for (int i = 0; i < 3; ++i) w->open_local_terminal_tab(w->start_local_shell());
  // The last one on the right, with the keys.
  w->dock()->move_panel(w->local_terminal_panel(3), w->dock()->groups().front(), DropZone::Right);
  settle();
  ASSERT_EQ(w->dock()->groups().size(), 2u);
  TabGroup* left = w->dock()->groups().front();
  TabGroup* right = w->dock()->groups()[1];
  wait_for_tab_titles(left->tabBar());
  const auto keys_in = [](QWidget* panel) {
    QWidget* focused = QApplication::focusWidget();
    return focused && (focused == panel || panel->isAncestorOf(focused));
  };
  ASSERT_TRUE(keys_in(w->local_terminal_panel(3)));
  ASSERT_EQ(control_group(w), right);
  const struct {
    const char* name;
    TabGroup* group;
    std::uint64_t terminal;  // the local terminal whose tab is clicked
  } steps[] = {
      {"a back tab of the left group", left, 1},
      {"the front tab of the right group", right, 3},
      {"the front tab of the left group", left, 1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    QWidget* panel = w->local_terminal_panel(step.terminal);
    QTabBar* bar = step.group->tabBar();
    const int index = step.group->indexOf(panel);
    ASSERT_GE(index, 0);
    QWidget* title = bar->tabButton(index, QTabBar::LeftSide);
    ASSERT_TRUE(title);
    auto* name = title->findChild<QWidget*>(QStringLiteral("tab-name"));
    ASSERT_TRUE(name);
    click_at(name, name->rect().center());
    EXPECT_EQ(step.group->currentWidget(), panel);
    EXPECT_TRUE(keys_in(panel)) << "the keys are in "
                                << (QApplication::focusWidget()
                                        ? QApplication::focusWidget()->objectName().toStdString()
                                        : std::string("nothing"));
    EXPECT_EQ(w->active_tab(), (app::TabRef{app::TabKind::LocalTerminal, step.terminal}));
    EXPECT_EQ(control_group(w), step.group) << "the broadcast control stands on the clicked tab's group";
  }
  // The left group holds the keys: new tabs open there, a terminal and the settings tab.
  dispatch(w, app::ActionId::NewLocalTerminal);
  settle();
  ASSERT_TRUE(w->local_terminal_panel(4));
  EXPECT_EQ(w->dock()->group_of(w->local_terminal_panel(4)), left);
  // Now the right one, by a click on its tab.
  QWidget* third = right->tabBar()->tabButton(0, QTabBar::LeftSide);
  click_at(third, third->rect().center());
  EXPECT_EQ(control_group(w), right);
  dispatch(w, app::ActionId::OpenSettings);
  settle();
  QWidget* settings = w->dock_tabs().panel_of({app::TabKind::Settings, 0});
  ASSERT_TRUE(settings);
  EXPECT_EQ(w->dock()->group_of(settings), right);
  dispatch(w, app::ActionId::NewLocalTerminal);
  settle();
  ASSERT_TRUE(w->local_terminal_panel(5));
  EXPECT_EQ(w->dock()->group_of(w->local_terminal_panel(5)), right);
}

// In a strip that scrolls, a tab clicked behind the front one grows to its whole title as it
// comes to the front: it stays under the pointer, so that a second click at the same spot
// takes the same tab, and a tab pressed there and slid along the strip is drawn under the
// pointer.
TEST_F(WorkspaceChrome, AClickedTabStaysUnderThePointer) {
  for (const char* locale : {"ja", "en"})
    for (const bool slide : {false, true}) {
      SCOPED_TRACE(std::string(locale) + (slide ? ", slid" : ", clicked"));
      i18n::set_locale(locale);
      testsupport::TempDir data{"korvane-strip-clicks"};
      auto built = build_test_workspace(data.path(), std::nullopt, false, {1280, 720});
      Workspace* w = built->workspace;
      for (int i = 0; i < 6; ++i) w->open_local_terminal_tab(w->start_local_shell());
      TabGroup* group = w->dock()->groups().front();
      QTabBar* bar = group->tabBar();
      wait_for_tab_titles(bar);
      settle();
      const auto tabs_end = [bar] {
        int end = bar->width();
        for (auto* arrow : bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
          if (arrow->isVisible()) end = std::min(end, arrow->x());
        return end;
      };
      ASSERT_GT(bar->tabRect(bar->count() - 1).right(), tabs_end() - 1 + bar->tabRect(0).left()) << "the strip scrolls";
      // A tab behind the front one, drawn whole; each round another.
      const auto behind = [&](int round) {
        for (int i = 0; i < bar->count(); ++i) {
          const QRect tab = bar->tabRect(i);
          if (i != bar->currentIndex() && tab.left() >= 0 && tab.right() < tabs_end() && (i + round) % 2 == 0) return i;
        }
        return -1;
      };
      QWidget* top = w->window();
      if (slide) {
        const int pressed = behind(0);
        ASSERT_GE(pressed, 0);
        QWidget* page = group->widget(pressed);
        QPoint at = bar->mapTo(top, bar->tabRect(pressed).center());
        QWindow* window = top->windowHandle();
        QTest::mouseMove(window, at);
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        settle();
        for (int step = 0; step < 3; ++step) {
          at.rx() += 8;
          QTest::mouseMove(window, at);
          settle();
          QWidget* title = bar->tabButton(group->indexOf(page), QTabBar::LeftSide);
          ASSERT_TRUE(title);
          const QRect drawn(title->mapTo(top, QPoint(0, 0)), title->size());
          EXPECT_TRUE(drawn.left() <= at.x() && at.x() <= drawn.right())
              << "step " << step << ": the pointer at " << at.x() << ", the tab's title at " << drawn.left() << "-"
              << drawn.right();
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        settle();
        continue;
      }
      for (int round = 0; round < 4; ++round) {
        const int target = behind(round);
        if (target < 0) continue;
        QWidget* page = group->widget(target);
        const QPoint at = bar->mapTo(top, bar->tabRect(target).center());
        for (int twice = 0; twice < 2; ++twice) {
          click_at(top, at);
          const std::string when = "round " + std::to_string(round) + ", click " + std::to_string(twice + 1);
          EXPECT_EQ(group->currentWidget(), page) << when << ": another tab came to the front";
          EXPECT_EQ(bar->tabAt(bar->mapFrom(top, at)), group->indexOf(page)) << when << ": the tab left the pointer";
          const QRect front = bar->tabRect(bar->currentIndex());
          EXPECT_TRUE(front.left() >= 0 && front.right() < tabs_end()) << when << ": the front tab is cut";
        }
      }
    }
  i18n::set_locale("en");
}

// The settings tab opens no tool panel and a terminal's tab does: the centre widens and
// narrows as one or the other comes to the front, and the broadcast control's label could come
// and go, moving every tab. A click lands on what was drawn under the pointer: a second click
// at the spot of the settings tab takes that tab again and leaves broadcast off.
TEST_F(WorkspaceChrome, TheBroadcastLabelStaysWhileThePointerIsOnTheStrip) {
  i18n::set_locale("ja");
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1280, 720});
  Workspace* w = built->workspace;
  dispatch(w, app::ActionId::OpenSettings);
  for (int i = 0; i < 2; ++i) w->open_local_terminal_tab(w->start_local_shell());
  toggle_tool(w, SidebarTool::Snippets);
  TabGroup* group = w->dock()->groups().front();
  QTabBar* bar = group->tabBar();
  wait_for_tab_titles(bar);
  auto* controls = w->findChild<QWidget*>("tab-bar-controls");
  ASSERT_TRUE(controls);
  QWidget* settings = w->dock_tabs().panel_of({app::TabKind::Settings, 0});
  ASSERT_TRUE(settings);
  const auto control_width = [&](QWidget* front) {
    group->setCurrentWidget(front);
    settle();
    QTest::qWait(50);
    settle();
    return controls->width();
  };
  QWidget* title = nullptr;
  // Whether the settings tab's title is drawn in the strip's view, clear of its arrows.
  const auto settings_in_view = [&] {
    title = bar->tabButton(group->indexOf(settings), QTabBar::LeftSide);
    if (!title || !title->isVisible()) return false;
    const QPoint centre = title->geometry().center();
    if (!bar->rect().contains(centre)) return false;
    for (QToolButton* arrow : bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
      if (arrow->isVisible() && arrow->geometry().contains(centre)) return false;
    return true;
  };
  // A width of the workspace where the label shows beside the settings tab alone, and where
  // with a terminal in front the control is its icon.
  bool found = false;
  int icon_only = 0;
  for (int width = 600; width <= 1700 && !found; width += 10) {
    w->resize(width, 720);
    settle();
    const int with_label = control_width(settings);
    icon_only = control_width(w->local_terminal_panel(2));
    found = with_label > icon_only + 40;
  }
  ASSERT_TRUE(found) << "the label comes and goes with the front tab";
  // The strip is short there: its arrows bring the settings tab into view.
  for (int step = 0; step < 20 && !settings_in_view(); ++step) {
    for (QToolButton* arrow : bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
      if (arrow->arrowType() == Qt::LeftArrow && arrow->isVisible() && arrow->isEnabled()) arrow->click();
    settle();
  }
  ASSERT_TRUE(settings_in_view());
  QWidget* top = w->window();
  const QPoint at = title->mapTo(top, title->rect().center());
  for (int twice = 0; twice < 2; ++twice) {
    click_at(top, at);
    QTest::qWait(50);
    settle();
    EXPECT_EQ(group->currentWidget(), settings) << "click " << twice + 1;
    EXPECT_EQ(bar->tabAt(bar->mapFrom(top, at)), group->indexOf(settings)) << "click " << twice + 1;
    EXPECT_FALSE(w->broadcast().active()) << "click " << twice + 1;
  }
  // Once the pointer has left the strip, the label shows.
  QTest::mouseMove(top->windowHandle(), QPoint(top->width() / 2, top->height() / 2));
  settle();
  QTest::qWait(50);
  settle();
  EXPECT_GT(controls->width(), icon_only + 40);
  EXPECT_FALSE(w->broadcast().active());
  i18n::set_locale("en");
}

// In a split centre the strip is short, but the broadcast control keeps its label while the
// front tab has its least room beside it: the other tabs scroll.
TEST_F(WorkspaceChrome, TheBroadcastLabelStaysBesideAFrontTabThatHasItsRoom) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1280, 720});
  Workspace* w = built->workspace;
  for (int i = 0; i < 3; ++i) w->open_local_terminal_tab(w->start_local_shell());
  w->dock()->move_panel(w->local_terminal_panel(3), w->dock()->groups().front(), DropZone::Right);
  w->dock_tabs().activate({app::TabKind::LocalTerminal, 1});
  settle();
  ASSERT_EQ(w->dock()->groups().size(), 2u);
  TabGroup* group = w->dock()->groups().front();
  QTabBar* bar = group->tabBar();
  wait_for_tab_titles(bar);
  QTest::qWait(50);
  settle();
  auto* button = ui::find_element<shared::Button>(w, "toggle-terminal-broadcast");
  ASSERT_TRUE(button);
  EXPECT_EQ(button->text(), QStringLiteral("Broadcast input"));
  EXPECT_GE(bar->width(), bar->minimumSizeHint().width());
  // Broadcast turned on and off again by the control: the label waits while the pointer is on
  // it, and comes once the pointer has gone down into the terminal.
  auto* controls = w->findChild<QWidget*>("tab-bar-controls");
  ASSERT_TRUE(controls);
  QWidget* top = w->window();
  for (int twice = 0; twice < 2; ++twice) {
    click_at(button, button->rect().center());
    QTest::qWait(50);
    settle();
  }
  ASSERT_FALSE(w->broadcast().active());
  QTest::mouseMove(top->windowHandle(), top->mapFromGlobal(group->mapToGlobal(group->rect().center())));
  settle();
  QTest::qWait(50);
  settle();
  EXPECT_EQ(button->text(), QStringLiteral("Broadcast input"));
  // Drawn beside the strip, whole: the bar begins where the control ends.
  EXPECT_GE(controls->width(), controls->sizeHint().width());
  EXPECT_GE(bar->geometry().left(), controls->geometry().right());
}

TEST_F(WorkspaceChrome, AKeyBindingReachesItsToolCommand) {
  app::shortcuts::init_shortcuts();
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  w->open_local_terminal_tab(w->start_local_shell());
  auto& view = w->local_terminal_panel(1)->view();
  built->window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&built->window));
  view.setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == &view; }, 2000))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
  QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
  // The Files tool of a local terminal: this computer's files, with the keys in its list.
  ASSERT_TRUE(w->chrome().tool_sidebar()->isVisible());
  EXPECT_EQ(w->chrome().current_tool(), settings::SidebarTool::Files);
  const auto files = w->explorers().of_terminal({app::TabKind::LocalTerminal, 1});
  ASSERT_TRUE(files);
  ExplorerPanel* panel = w->explorers().panel(*files);
  EXPECT_EQ(w->chrome().tool_sidebar()->files_panel(), panel);
  EXPECT_TRUE(panel->files_tool());
  EXPECT_TRUE(QTest::qWaitFor([&] { return panel->focus_target()->hasFocus(); }, 2000));
  // The explorer goes with its terminal.
  QPointer<ExplorerPanel> alive(panel);
  w->close_local_terminal(1);
  EXPECT_FALSE(alive);
  EXPECT_FALSE(w->explorers().of_terminal({app::TabKind::LocalTerminal, 1}));
}

// The switch at the right edge: a button per tool offered for the terminal in front that
// has a panel, marked while its tool shows; a click shows the tool, a second hides it.
TEST_F(WorkspaceChrome, TheToolSwitchOffersTheFrontTerminalsToolsAndTogglesThem) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  ToolSwitch* rail = testing::tool_switch(w->chrome());
  EXPECT_FALSE(rail->isVisible()) << "no terminal: no tools";
  w->open_local_terminal_tab(w->start_local_shell());
  ASSERT_TRUE(QTest::qWaitFor([&] { return rail->isVisible(); }, 2000));
  for (SidebarTool tool : testing::tools(*rail)) EXPECT_TRUE(w->chrome().tool_sidebar()->offers(tool));
  EXPECT_FALSE(std::ranges::count(testing::tools(*rail), SidebarTool::Monitor)) << "a remote tool";
  auto* snippets = ui::find_element<QAbstractButton>(rail, "tool-snippets");
  ASSERT_NE(snippets, nullptr);
  snippets->click();
  EXPECT_EQ(w->chrome().current_tool(), SidebarTool::Snippets);
  // The same button, now marked: a click hides the sidebar.
  EXPECT_EQ(ui::find_element<QAbstractButton>(rail, "tool-snippets"), snippets);
  snippets->click();
  EXPECT_EQ(w->chrome().current_tool(), std::nullopt);
}

// A name too wide for its button keeps every letter on two lines where it has a space;
// only a single word longer than the button is cut.
TEST(ToolLabelLines, ANameTooWideBreaksAtASpaceBeforeItIsCut) {
  QFont font;
  font.setPixelSize(11);
  const QFontMetrics metrics(font);
  // Each width holds the longest word of its names, not the whole name.
  const QString katakana = QString::fromUtf8("アシスタント");
  const int latin = metrics.horizontalAdvance("assistant") + 2;
  const int japanese = metrics.horizontalAdvance(katakana) + 2;
  ASSERT_GT(metrics.horizontalAdvance("AI assistant"), latin);
  ASSERT_GT(metrics.horizontalAdvance("AI " + katakana), japanese);
  struct Case {
    QString name;
    int width;
    QStringList lines;
  } cases[] = {
      {"Files", latin, {"Files"}},
      {"AI assistant", latin, {"AI", "assistant"}},
      {"AI " + katakana, japanese, {"AI", katakana}},
      {"a b assistant", latin, {"a b", "assistant"}},
  };
  for (const auto& c : cases) EXPECT_EQ(tool_label_lines(metrics, c.name, c.width), c.lines) << c.name.toStdString();
  const QStringList cut = tool_label_lines(metrics, "assistantassistantassistant", latin);
  ASSERT_EQ(cut.size(), 1);
  EXPECT_TRUE(cut[0].endsWith(QChar(0x2026))) << cut[0].toStdString();
  EXPECT_LE(metrics.horizontalAdvance(cut[0]), latin);
}

// Every tool's name stays inside its button's fill, clear of the fill's edges, in the
// languages whose names are widest.
TEST(ToolSwitchLabels, EveryNameStaysInsideItsChosenButton) {
  std::vector<SidebarTool> tools;
  for (int i = 0; i < settings::kSidebarToolCount; ++i) tools.push_back(SidebarTool(i));
  const QRgb fill = shared::kit_style().color("accent.background").rgb();
  const int clear = shared::kit_style().px(0.25);
  for (const char* locale : {"ja", "zh-CN", "en"}) {
    i18n::set_locale(locale);
    ToolSwitch rail;
    rail.show_tools(tools, tools.front(), false);
    rail.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rail));
    for (SidebarTool tool : tools) {
      rail.show_tools(tools, tool, false);
      auto* button = ui::find_element<QAbstractButton>(&rail, "tool-" + std::string(settings::sidebar_tool_name(tool)));
      ASSERT_NE(button, nullptr);
      button->clearFocus();  // no focus ring over the fill's edge
      const QImage shot = button->grab().toImage();
      // The rows between the fill's rounded corners: the fill's span, and what is drawn on it.
      const int corner = 2 * shared::kit_style().px(0.375);
      for (int y = corner; y < shot.height() - corner; ++y) {
        const QRgb outside = shot.pixel(0, y);
        int left = -1, right = -1, ink_left = shot.width(), ink_right = -1;
        for (int x = 0; x < shot.width(); ++x) {
          const QRgb at = shot.pixel(x, y);
          if (at == fill) {
            if (left < 0) left = x;
            right = x;
          } else if (at != outside) {
            ink_left = std::min(ink_left, x);
            ink_right = std::max(ink_right, x);
          }
        }
        if (ink_right < 0) continue;
        ASSERT_GE(left, 0) << "the chosen button is filled";
        EXPECT_GE(ink_left - left, clear) << locale << " " << button->text().toStdString() << " row " << y;
        EXPECT_GE(right - ink_right, clear) << locale << " " << button->text().toStdString() << " row " << y;
      }
    }
  }
  i18n::set_locale("en");
}

}  // namespace
}  // namespace korvane::workspace

namespace korvane::workspace {
namespace {

// What of the settings page lies past the window's right edge, by name.
std::string cut_by_the_edge(QWidget* page, QWidget* window) {
  std::string cut;
  for (QWidget* part : page->findChildren<QWidget*>()) {
    if (!part->isVisibleTo(window)) continue;
    const int right = part->mapTo(window, QPoint(part->width(), 0)).x();
    if (right > window->width()) cut += part->objectName().toStdString() + " ";
  }
  return cut;
}

// The Hosts sidebar dragged wide through its handle stops where the settings page would be
// cut, whether the page is open during the drag or opens after it.
TEST_F(WorkspaceChrome, DraggingTheSidebarWideNeverCutsTheSettingsPage) {
  for (const bool open_first : {true, false}) {
    SCOPED_TRACE(open_first ? "settings open during the drag" : "settings opened after the drag");
    auto built = build_in(data_.path());
    Workspace* w = built->workspace;
    auto open_settings = [&] {
      QTest::mouseClick(child<QAbstractButton>(w, "open-settings"), Qt::LeftButton);
      QApplication::processEvents();
    };
    if (open_first) open_settings();
    auto* splitter = w->findChild<QSplitter*>("workspace-splitter");
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint from(handle->width() / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    for (int dx = 50; dx <= 1000; dx += 50) QTest::mouseMove(handle, from + QPoint(dx, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(1000, 0));
    EXPECT_GT(splitter->sizes().value(0), kLeftWidth + 100) << "the drag widened the sidebar";
    if (!open_first) open_settings();
    QApplication::processEvents();
    QWidget* page = w->dock_tabs().panels().settings_tab();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(cut_by_the_edge(page, &built->window), "");
    auto* theme = ui::find_element<QWidget>(page, "terminal-themes-dark");
    ASSERT_NE(theme, nullptr);
    EXPECT_LE(theme->mapTo(&built->window, QPoint(theme->width(), 0)).x(), built->window.width());
  }
}

// SSH tabs on a loopback server, beside local shells.
class TabStripButtons : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    trust_loopback_server(server_, home_.path(), data_.path());
  }
  testsupport::TempDir data_{"korvane-strip-buttons"};
  testsupport::TempDir home_{"korvane-strip-home"};
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
  testsupport::SshdServer server_{quick_shell()};
};

// The button after a tab's name that starts its session again: an SSH tab's reconnect, a
// local tab's restart; null for other tabs.
QAbstractButton* restart_button(QWidget* title) {
  for (QAbstractButton* button : title->findChildren<QAbstractButton*>())
    if (button->objectName().startsWith("reconnect-") || button->objectName().startsWith("restart-local-terminal"))
      return button;
  return nullptr;
}

// Whether `button` is drawn whole in the strip and a click at its centre reaches it: empty
// when it is, else what the strip does with it.
std::string drawn_and_reached(QAbstractButton* button, QTabBar* bar, int end) {
  const QRect drawn = drawn_in_bar(button, bar, end);
  const QRect whole(button->mapTo(bar, QPoint(0, 0)), button->size());
  const auto text = [](QRect r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
  };
  if (drawn.isEmpty() || drawn != whole) return "drawn in " + text(drawn) + " of " + text(whole);
  QWidget* hit = bar->childAt(drawn.center());
  if (!inside(hit, button)) return "a click lands on " + (hit ? hit->objectName().toStdString() : std::string("none"));
  return {};
}

// Every tab of a strip, the tabs behind the front one too, shows its reconnect (or restart)
// button, and an SSH tab its SFTP button, wherever the strip has the room of the whole tab:
// where the tabs do not all fit, the tabs give their width from their names first. Across
// window widths and counts of tabs, in one group and in a split, each title is drawn whole or
// as its name, and a click on a back tab's reconnect button reconnects that tab alone.
TEST_F(TabStripButtons, EveryTabWithTheRoomShowsItsReconnectButton) {
  // The kit's look applied app-wide, as the program does: its buttons have heights of their own.
  auto built = start_at(data_.path(), R"({"local_terminal": {"shell": "/bin/sh"}})");
  Workspace* w = built->workspace;
  std::vector<hosts::Id> hosts;
  for (const char* name : {"alpha-web-frontend-01.example.internal", "db"}) {
    auto draft = hosts::new_host_draft("127.0.0.1", server_.port(), server_.user(), true, std::nullopt);
    draft.name = name;
    auto host = w->hosts()->update([&](hosts::HostData& d) { return hosts::add_host(d, std::move(draft)); });
    ASSERT_TRUE(host);
    hosts.push_back(*host);
  }
  std::vector<terminal::TerminalPanel*> remote;
  int opened = 0;
  const auto open_next = [&] {
    // SSH tabs and local ones in turn.
    if (opened % 3 == 1) {
      w->open_local_terminal_tab(w->start_local_shell());
    } else {
      w->open_terminal_tab(hosts[remote.size() % hosts.size()]);
      remote.push_back(w->terminal_panel(remote.size() + 1));
      ASSERT_NE(remote.back(), nullptr);
    }
    ++opened;
  };
  const auto connected = [&] {
    for (terminal::TerminalPanel* panel : remote)
      if (panel->view().engine().lifecycle().state != terminal::LifecycleState::Running) return false;
    return true;
  };
  const auto tabs_end = [](QTabBar* bar) {
    int end = bar->width();
    for (auto* arrow : bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
      if (arrow->isVisible()) end = std::min(end, arrow->x());
    return end;
  };
  int shown_behind = 0;  // back tabs seen with their buttons
  // The restart buttons of the tabs wholly in view, as the check below reads them.
  const auto restarts_in_view = [&](QTabBar* bar, int end) {
    std::vector<QAbstractButton*> out;
    for (int i = 0; i < bar->count(); ++i) {
      auto* title = dynamic_cast<shared::ClosableTabTitle*>(bar->tabButton(i, QTabBar::LeftSide));
      QAbstractButton* restart = title ? restart_button(title) : nullptr;
      const QRect tab = bar->tabRect(i);
      if (restart && tab.left() >= 0 && tab.right() < end &&
          tab.width() - title->width() + title->sizeHint().width() <= end)
        out.push_back(restart);
    }
    return out;
  };
  const auto check = [&](QTabBar* bar, const std::string& when) {
    // A shell's title or a latency can come at any time, and the titles refit after it: a
    // title made anew is laid out on a later pass, which a loaded machine may run late. The
    // buttons are read once they stand, or after 10 s as they are.
    wait_for_tab_titles(bar, 3);
    (void)QTest::qWaitFor(
        [&] {
          const int now = tabs_end(bar);
          for (QAbstractButton* restart : restarts_in_view(bar, now))
            if (!drawn_and_reached(restart, bar, now).empty()) return false;
          return true;
        },
        10000);
    const int end = tabs_end(bar);
    expect_no_bare_close(bar, end, when);
    expect_drawn_whole(bar, end, when);
    expect_empty_pieces_inert(bar, end, when);
    expect_no_empty_room_before_arrows(bar, end, when);
    for (int i = 0; i < bar->count(); ++i) {
      auto* title = dynamic_cast<shared::ClosableTabTitle*>(bar->tabButton(i, QTabBar::LeftSide));
      QAbstractButton* restart = title ? restart_button(title) : nullptr;
      if (!restart) continue;
      const QRect tab = bar->tabRect(i);
      const int whole_tab = tab.width() - title->width() + title->sizeHint().width();
      if (tab.left() < 0 || tab.right() >= end || whole_tab > end) continue;
      const std::string what = when + ": tab " + std::to_string(i) + " \"" +
                               shared::testing::tab_title_shown_name(title).toStdString() + "\" of " +
                               std::to_string(tab.width()) + " px in " + std::to_string(end);
      EXPECT_EQ(drawn_and_reached(restart, bar, end), "") << what << ": its reconnect button";
      for (QAbstractButton* button : title->findChildren<QAbstractButton*>())
        if (button->objectName().startsWith("sftp-")) {
          EXPECT_EQ(drawn_and_reached(button, bar, end), "") << what << ": its SFTP button";
        }
      if (i != bar->currentIndex() && drawn_and_reached(restart, bar, end).empty()) ++shown_behind;
    }
  };
  const auto resize_to = [&](int width) {
    built->window.resize(width, 800);
    w->resize(width, 800);
    settle();
  };
  for (const int count : {1, 2, 3, 5, 8}) {
    while (opened < count) open_next();
    ASSERT_TRUE(QTest::qWaitFor(connected, 30000)) << server_.log();
    QTabBar* bar = w->dock()->groups().front()->tabBar();
    ASSERT_EQ(bar->count(), count);
    wait_for_tab_titles(bar);
    for (const int width : {1600, 1200, 900}) {
      resize_to(width);
      for (const int front : {0, count / 2, count - 1}) {
        bar->setCurrentIndex(front);
        settle();
        check(bar, std::to_string(count) + " tabs in " + std::to_string(width) + " px, tab " + std::to_string(front) +
                       " in front");
      }
    }
    // A click on the reconnect button of an SSH tab behind the front one.
    resize_to(1600);
    bar->setCurrentIndex(count - 1);
    settle();
    TabGroup* group = w->dock()->groups().front();
    for (int i = 0; i + 1 < count; ++i) {
      auto* panel = dynamic_cast<terminal::TerminalPanel*>(group->widget(i));
      auto* title = bar->tabButton(i, QTabBar::LeftSide);
      QAbstractButton* reconnect = panel && title ? restart_button(title) : nullptr;
      if (!reconnect || !drawn_and_reached(reconnect, bar, tabs_end(bar)).empty()) continue;
      std::vector<std::uint64_t> before;
      for (terminal::TerminalPanel* p : remote) before.push_back(p->view().engine().generation());
      QTest::mouseClick(built->window.windowHandle(), Qt::LeftButton, {},
                        reconnect->mapTo(&built->window, reconnect->rect().center()));
      ASSERT_TRUE(QTest::qWaitFor([&] {
        return panel->view().engine().generation() !=
               before[std::size_t(std::find(remote.begin(), remote.end(), panel) - remote.begin())];
      })) << count
          << " tabs: tab " << i << " did not reconnect";
      for (std::size_t k = 0; k < remote.size(); ++k)
        if (remote[k] != panel) {
          EXPECT_EQ(remote[k]->view().engine().generation(), before[k]) << count << " tabs: another tab reconnected";
        }
      ASSERT_TRUE(QTest::qWaitFor(connected, 30000)) << server_.log();
      break;
    }
  }
  EXPECT_GT(shown_behind, 10) << "back tabs show their buttons";
  // The last two tabs in a group of their own on the right.
  w->dock()->move_panel(w->dock()->groups().front()->widget(7), w->dock()->groups().front(), DropZone::Right);
  w->dock()->move_panel(w->dock()->groups().front()->widget(6), w->dock()->groups().back(), DropZone::Center);
  settle();
  ASSERT_EQ(w->dock()->groups().size(), 2u);
  for (const int width : {1600, 1200, 900}) {
    resize_to(width);
    for (TabGroup* group : w->dock()->groups()) {
      QTabBar* bar = group->tabBar();
      wait_for_tab_titles(bar);
      for (int front = 0; front < bar->count(); ++front) {
        bar->setCurrentIndex(front);
        settle();
        check(bar, "split in " + std::to_string(width) + " px, a group of " + std::to_string(bar->count()) + ", tab " +
                       std::to_string(front) + " in front");
      }
    }
  }
  // The settings opened in the left group, in front of its terminals: the strip scrolls, and
  // the tabs behind show their buttons or, without the room, their names beside no empty room.
  w->dock_tabs().activate({app::TabKind::RemoteTerminal, 1});
  dispatch(w, app::ActionId::OpenSettings);
  settle();
  TabGroup* left = w->dock()->group_of(w->terminal_panel(1));
  ASSERT_EQ(shared::testing::tab_title_name(left->tabBar()->tabButton(left->currentIndex(), QTabBar::LeftSide)),
            QStringLiteral("Settings"))
      << "the settings in front on the left";
  for (const int width : {1600, 1200, 900}) {
    resize_to(width);
    QTabBar* bar = left->tabBar();
    wait_for_tab_titles(bar);
    const std::string when = "the settings in front on the left in " + std::to_string(width) + " px";
    check(bar, when);
  }
}

// The broadcast control keeps its label while the label and the front tab at its least, with
// its buttons, fit in the group, beside the arrows that reach the tabs behind: a wider tab behind the front one
// takes that room only when it comes to the front. At the interface font size 18, in a centre
// split in two, with the label of broadcast off and of broadcast on, and in a group narrowed to
// the room of the label beside the local terminal: for that terminal in front and for an SSH
// tab (its buttons make it the wider).
TEST_F(TabStripButtons, TheBroadcastLabelGivesWayOnlyToTheFrontTab) {
  int shown = 0;
  int narrowed_shown = 0;
  for (const QSize size : {QSize(1280, 720), QSize(1600, 1000)}) {
    testsupport::TempDir data("korvane-label-room");
    std::ofstream(data.path() / "known_hosts") << "[127.0.0.1]:" << server_.port() << " " << server_.host_public_key();
    auto built = start_at(data.path(), R"({"local_terminal": {"shell": "/bin/sh"}, "interface": {"font_size": 18}})");
    built->window.resize(size);
    Workspace* w = built->workspace;
    w->resize(size);
    auto draft = hosts::new_host_draft("127.0.0.1", server_.port(), server_.user(), true, std::nullopt);
    draft.name = "alpha-web-frontend-01";
    auto host = w->hosts()->update([&](hosts::HostData& d) { return hosts::add_host(d, std::move(draft)); });
    ASSERT_TRUE(host);
    w->open_local_terminal_tab(w->start_local_shell());
    w->open_local_terminal_tab(w->start_local_shell());
    w->open_terminal_tab(*host);
    settle();
    w->dock()->move_panel(w->terminal_panel(1), w->dock()->groups().front(), DropZone::Right);
    w->dock()->move_panel(w->local_terminal_panel(2), w->dock()->group_of(w->terminal_panel(1)), DropZone::Center);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w->terminal_panel(1)->view().engine().lifecycle().state == terminal::LifecycleState::Running; },
        30000))
        << server_.log();
    // At the group's width, then narrowed to just the room of the label beside the local
    // terminal at its least, which the SSH tab at its least would not leave.
    int narrow_to = 0;
    for (const int narrowed : {0, 1, 2}) {
      const bool broadcast = narrowed == 1;
      if (narrowed > 0) dispatch(w, app::ActionId::ToggleTerminalBroadcast);
      if (narrowed == 2) {
        TabGroup* right = w->dock()->group_of(w->terminal_panel(1));
        auto* split = qobject_cast<QSplitter*>(right->parentWidget());
        ASSERT_TRUE(split);
        QList<int> sizes = split->sizes();
        const int room = sizes.value(0) + sizes.value(1);
        sizes[1] = narrow_to;
        sizes[0] = room - narrow_to;
        split->setSizes(sizes);
        settle();
        ASSERT_EQ(right->width(), narrow_to);
      }
      for (const app::TabRef front :
           {app::TabRef{app::TabKind::LocalTerminal, 2}, app::TabRef{app::TabKind::RemoteTerminal, 1}}) {
        w->dock_tabs().activate(front);
        settle();
        TabGroup* group = control_group(w);
        ASSERT_TRUE(group);
        ASSERT_EQ(group, w->dock()->group_of(w->terminal_panel(1)));
        QTabBar* bar = group->tabBar();
        wait_for_tab_titles(bar, 3);
        settle();
        const std::string when = std::to_string(size.width()) + " px" + (narrowed == 2 ? " narrowed" : "") +
                                 ", broadcast " + (broadcast ? "on" : "off") + ", " +
                                 (front.kind == app::TabKind::LocalTerminal ? "a local terminal" : "the SSH tab") +
                                 " in front, a group of " + std::to_string(group->width()) + " px";
        auto* button = ui::find_element<shared::Button>(w, "toggle-terminal-broadcast");
        auto* controls = w->findChild<QWidget*>("tab-bar-controls");
        ASSERT_TRUE(button && controls) << when;
        // The control with its label, as the kit draws that button in that row.
        shared::Button labelled("label-twin", button->accessibleName(), shared::ButtonVariant::Ghost, controls);
        labelled.set_icon("icons/megaphone.svg");
        labelled.set_size(shared::ButtonSize::Small);
        const QMargins margins = controls->layout()->contentsMargins();
        const int label_width = labelled.sizeHint().width() + margins.left() + margins.right();
        labelled.hide();
        const int index = bar->currentIndex();
        QWidget* title = bar->tabButton(index, QTabBar::LeftSide);
        ASSERT_TRUE(title) << when;
        // The front tab at its least keeps its buttons (the reconnect, the round trip).
        const auto* closable = dynamic_cast<const shared::ClosableTabTitle*>(title);
        const int title_least = closable ? closable->least_width_with_trailing() : title->minimumSizeHint().width();
        const int front_least =
            bar->tabRect(index).width() - title->width() + std::min(title_least, title->sizeHint().width());
        const int arrows = 2 * bar->style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, nullptr, bar);
        const bool fits = label_width + front_least + arrows <= group->width();
        EXPECT_EQ(button->text().isEmpty(), !fits)
            << when << ": the label of " << label_width << " px beside a front tab of " << front_least << " px";
        if (fits) ++shown;
        if (fits && narrowed == 2) ++narrowed_shown;
        if (narrowed == 0 && front.kind == app::TabKind::LocalTerminal)
          narrow_to = label_width + front_least + arrows + 4;
        int end = bar->width();
        for (auto* arrow : bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
          if (arrow->isVisible()) end = std::min(end, arrow->x());
        EXPECT_TRUE(bar->tabRect(index).left() >= 0 && bar->tabRect(index).right() < end)
            << when << ": the front tab at " << bar->tabRect(index).x() << "+" << bar->tabRect(index).width() << " in "
            << end;
        EXPECT_GE(title->width(), title->minimumSizeHint().width()) << when;
        if (fits) {
          EXPECT_GE(title->width(), std::min(title_least, title->sizeHint().width())) << when << ": its buttons";
        }
      }
    }
  }
  EXPECT_GT(shown, 2) << "the label shows where it fits";
  EXPECT_EQ(narrowed_shown, 2) << "the label shows beside the local terminal in the narrowed group";
  // The next tests start at the default size.
  testsupport::TempDir defaults("korvane-strip-defaults");
  start_at(defaults.path(), R"({"local_terminal": {"shell": "/bin/sh"}})");
}

// How high each group's strip stands: from the group's top to its pages, by the groups'
// places in the centre from left to right.
std::vector<int> strip_heights(Workspace* w) {
  std::vector<TabGroup*> groups = w->dock()->groups();
  std::sort(groups.begin(), groups.end(), [](TabGroup* a, TabGroup* b) { return a->x() < b->x(); });
  std::vector<int> heights;
  for (TabGroup* group : groups) {
    auto* stack = group->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    heights.push_back(stack ? stack->y() : -1);
  }
  return heights;
}

// Side by side in the centre, a group of a local and a settings tab and one of SSH tabs, the
// broadcast control on either and each tab in front in turn: both strips stand as high as
// each other and as a window started at that interface font size makes them, also after the
// size changed there and back while the window runs.
TEST_F(TabStripButtons, NeighbouringStripsStandAsHighAsAFreshStartMakesThem) {
  auto draft = hosts::new_host_draft("127.0.0.1", server_.port(), server_.user(), true, std::nullopt);
  draft.name = "alpha-web-frontend-01";
  const auto lay_out = [&](Workspace* w) {
    auto host = w->hosts()->update([&](hosts::HostData& d) { return hosts::add_host(d, hosts::HostInput(draft)); });
    ASSERT_TRUE(host);
    w->open_local_terminal_tab(w->start_local_shell());
    dispatch(w, app::ActionId::OpenSettings);
    w->open_terminal_tab(*host);
    w->open_terminal_tab(*host);
    settle();
    w->dock()->move_panel(w->terminal_panel(1), w->dock()->groups().front(), DropZone::Right);
    w->dock()->move_panel(w->terminal_panel(2), w->dock()->group_of(w->terminal_panel(1)), DropZone::Center);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (std::uint64_t k : {1, 2})
            if (w->terminal_panel(k)->view().engine().lifecycle().state != terminal::LifecycleState::Running)
              return false;
          return true;
        },
        30000))
        << server_.log();
    ASSERT_EQ(w->dock()->groups().size(), 2u);
    settle();
  };
  // The heights with the control on the left group (a local terminal in front) and on the
  // right one, and with each tab in front.
  const auto looks = [&](Workspace* w) {
    std::vector<std::vector<int>> seen;
    for (QWidget* panel : std::vector<QWidget*>{w->local_terminal_panel(1), w->terminal_panel(1),
                                                w->dock()->panels()[1], w->terminal_panel(2)}) {
      w->dock()->activate(panel);
      settle();
      seen.push_back(strip_heights(w));
    }
    return seen;
  };
  const auto fresh_at = [&](int size) {
    testsupport::TempDir data("korvane-strip-fresh");
    std::ofstream(data.path() / "known_hosts") << "[127.0.0.1]:" << server_.port() << " " << server_.host_public_key();
    auto built = start_at(data.path(), R"({"local_terminal": {"shell": "/bin/sh"}, "interface": {"font_size": )" +
                                           std::to_string(size) + "}}");
    lay_out(built->workspace);
    return looks(built->workspace);
  };
  const auto expect_even = [](const std::vector<std::vector<int>>& seen, const std::string& when) {
    for (const std::vector<int>& heights : seen) {
      ASSERT_EQ(heights.size(), 2u) << when;
      EXPECT_EQ(heights[0], heights[1]) << when << ": the left strip and the right one";
    }
  };
  std::map<int, std::vector<std::vector<int>>> fresh;
  for (const int size : {14, 18}) {
    fresh[size] = fresh_at(size);
    expect_even(fresh[size], "a start at " + std::to_string(size) + " px");
  }
  EXPECT_LT(fresh[14][0][0], fresh[18][0][0]);
  auto built = start_at(data_.path(), R"({"local_terminal": {"shell": "/bin/sh"}})");
  Workspace* w = built->workspace;
  lay_out(w);
  EXPECT_EQ(looks(w), fresh[14]) << "started at 14 px";
  for (const int size : {18, 14, 18, 14}) {
    settings::update_settings(*built->settings(),
                              [&](settings::AppSettings& s) { s.interface.font_size = float(size); });
    settle();
    EXPECT_EQ(looks(w), fresh[size]) << "changed to " << size << " px";
  }
  // The tick boxes broadcast puts in the titles stand in the rows the titles have: the strips
  // keep their heights and the terminals under them stay where they are.
  dispatch(w, app::ActionId::ToggleTerminalBroadcast);
  settle();
  ASSERT_TRUE(w->broadcast().active());
  ASSERT_NE(ui::find_element<shared::Checkbox>(w, "broadcast-remote-1"), nullptr);
  EXPECT_EQ(looks(w), fresh[14]) << "with broadcast on";
  dispatch(w, app::ActionId::ToggleTerminalBroadcast);
  settle();
  // The next tests start at the default size.
  testsupport::TempDir defaults("korvane-strip-defaults");
  start_at(defaults.path(), R"({"local_terminal": {"shell": "/bin/sh"}})");
}

}  // namespace
}  // namespace korvane::workspace
