// What a change of the layout around SSH tabs sends to their shells: each tab's host is a
// loopback sshd of its own, whose debug log names every window change of its session, and the
// remote shell tells the size it has. A tab switch, a broadcast target ticked, a tab split
// off beside another and a new interface font size each send one window change to a terminal
// whose size they change, with the size its view was drawn at, and none to the others.
// A new tab's shell, remote or local, or the front one of the tabs reopened at start, is asked
// for at the size its view is drawn at and sent no window change. A restarted local shell, a
// script that notes the size it starts at and each window change it is sent, starts at its
// view's final size and is sent none as the exit bar goes.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QAbstractButton>
#include <QDrag>
#include <QMimeData>
#include <QTabBar>
#include <QEvent>
#include <QSplitter>
#include <QSize>
#include <QString>
#include <QTest>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/actions/action.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "settings/settings.h"
#include "settings/store.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "ui/keymap/action_dispatch.h"
#include "ui/element_id.h"
#include "workspace/dock/dock_area.h"
#include "workspace/dock/tab_group.h"
#include "workspace/dock/testing/group_edge_drag.h"
#include "workspace/dock/testing/tab_drop.h"
#include "workspace/tabs/dock_tabs.h"
#include "workspace/tabs/open_terminals.h"
#include "workspace/shell/testing/quick_shell_sshd.h"
#include "terminal/qt/testing/terminal_view_watch.h"

namespace korvane::workspace {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

testsupport::SshdOptions counting_shell() {
  testsupport::SshdOptions options = quick_shell();
  // At this level the server logs each request on a session's channel by its name.
  options.extra_config.insert(options.extra_config.begin(), "LogLevel DEBUG1");
  return options;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Grid {
  std::uint64_t columns = 0;
  std::uint64_t rows = 0;
  bool operator==(const Grid&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Grid& g) {
  return out << g.columns << "x" << g.rows;
}

void dispatch(Workspace* w, app::ActionId id) {
  ui::dispatch_action(w, ui::ActionValue(app::make_action(id)));
}
void dispatch(Workspace* w, app::ActionId id, std::uint64_t record) {
  ui::dispatch_action(w, ui::ActionValue(app::make_action(id, app::RecordId{record})));
}
void tick(Workspace* w, std::uint64_t tab, bool on) {
  ui::dispatch_action(w,
                      ui::ActionValue(app::make_action(app::ActionId::SetBroadcastTarget,
                                                       app::BroadcastTarget{{app::TabKind::RemoteTerminal, tab}, on})));
}

// The size chosen in the settings, and the window laid out and drawn before the event loop
// runs what else is queued: a menu closing over it (the list the size was picked from)
// uncovers it so, and the window system has it drawn at once.
void set_interface_font(TestWorkspace& built, float size) {
  settings::update_settings(*built.settings(), [&](settings::AppSettings& s) { s.interface.font_size = size; });
  for (int pass = 0; pass < 4; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  built.window.repaint();
}

class TerminalSizes : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    fs::create_directories(home_.path() / ".ssh");
    fs::copy_file(servers_[0].client_key(), home_.path() / ".ssh" / "id_ed25519");
    fs::permissions(home_.path() / ".ssh" / "id_ed25519", fs::perms::owner_read | fs::perms::owner_write);
    for (std::size_t i = 1; i < servers_.size(); ++i)
      servers_[i].authorize(read_all(servers_[0].client_key().string() + ".pub"));
    std::ofstream known(data_.path() / "known_hosts");
    auto started = hosts::start_host_data(data_.path());
    ASSERT_FALSE(started.problem);
    for (std::size_t i = 0; i < servers_.size(); ++i) {
      known << "[127.0.0.1]:" << servers_[i].port() << " " << servers_[i].host_public_key();
      auto draft = hosts::new_host_draft("127.0.0.1", servers_[i].port(), servers_[i].user(), true, std::nullopt);
      draft.name = std::array{"alpha", "beta", "gamma", "delta"}[i];
      auto added = hosts::add_host(started.data, std::move(draft));
      ASSERT_TRUE(added);
      hosts_[i] = *added;
    }
  }

  // The rows and columns the remote shell has once every command sent before this one has
  // been served: the size it was sent last.
  Grid remote_grid(terminal::TerminalView& view) {
    const std::string mark = "mark-" + std::to_string(++marks_);
    view.engine().write_input("echo " + mark + " $(stty size)\r");
    const std::regex said(mark + " ([0-9]+) ([0-9]+)");
    std::smatch m;
    std::string text;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          text = screen_text(view);
          return std::regex_search(text, m, said);
        },
        20000))
        << text;
    if (m.empty()) return {};
    return {std::stoull(m[2].str()), std::stoull(m[1].str())};
  }

  // The remote grid once the view has handed on the size its room holds and the shell has it:
  // on a loaded machine the paint that sends a new layout's size can come late.
  Grid settled_grid(terminal::TerminalView& view) {
    Grid grid;
    const bool settled = QTest::qWaitFor(
        [&] {
          const auto fits = terminal::testing::fitting_size(view);
          if (!fits || *fits != view.terminal_size()) return false;
          grid = remote_grid(view);
          return grid == Grid{view.terminal_size().columns, view.terminal_size().rows};
        },
        20000);
    EXPECT_TRUE(settled) << "the view's size never reached the shell: " << grid;
    return grid;
  }

  testsupport::TempDir data_{"korvane-sizes"};
  testsupport::TempDir home_{"korvane-home"};
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
  std::array<testsupport::SshdServer, 4> servers_{
      testsupport::SshdServer(counting_shell()), testsupport::SshdServer(counting_shell()),
      testsupport::SshdServer(counting_shell()), testsupport::SshdServer(counting_shell())};
  std::array<hosts::Id, 4> hosts_{};
  int marks_ = 0;
};

TEST_F(TerminalSizes, EachLayoutChangeSendsTheDrawnSizeOnce) {
  // The settings applied app-wide, as the program does, for the interface font's steps.
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1000, 700}, true);
  Workspace* w = built->workspace;
  std::array<terminal::TerminalPanel*, 2> panels{};
  for (std::size_t i = 0; i < 2; ++i) {
    dispatch(w, app::ActionId::ConnectHost, hosts_[i]);
    panels[i] = w->terminal_panel(i + 1);
    ASSERT_NE(panels[i], nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return panels[i]->view().engine().lifecycle().state == terminal::LifecycleState::Running; }, 30000))
        << servers_[i].log();
  }
  ASSERT_EQ(w->dock()->groups().size(), 1u);

  struct Step {
    const char* name;
    std::function<void()> act;
    std::array<bool, 2> resized;  // which terminals get a new size
  };
  const Step steps[] = {
      // The tab in the background keeps the size it had; it is sent when the tab shows.
      {"window grown",
       [&] {
         built->window.resize(1300, 850);
         w->resize(1300, 850);
       },
       {false, true}},
      {"tab switch", [&] { w->dock()->activate(panels[0]); }, {true, false}},
      {"broadcast tick",
       [&] {
         dispatch(w, app::ActionId::ToggleTerminalBroadcast);
         tick(w, 1, true);
         tick(w, 2, true);
       },
       {true, true}},
      // The tab that joins comes to the front; the one behind it keeps its size until it shows.
      {"tabs joined",
       [&] {
         dispatch(w, app::ActionId::ToggleTerminalBroadcast);
         w->dock()->move_panel(panels[1], w->dock()->group_of(panels[0]), DropZone::Center);
       },
       {false, true}},
      {"split below",
       [&] { w->dock()->move_panel(panels[1], w->dock()->group_of(panels[0]), DropZone::Bottom); },
       {true, true}},
      // The tab strips grow and shrink with the interface font, and the terminals under them
      // with them; their titles are fitted to the new font too, which must not send a second
      // size once the first has gone.
      {"interface font larger", [&] { set_interface_font(*built, 18); }, {true, true}},
      {"interface font smaller", [&] { set_interface_font(*built, 14); }, {true, true}},
  };

  // A settled layout has sent each shell the size its view shows.
  auto settle = [&] {
    QTest::qWait(300);
    std::array<Grid, 2> grids;
    for (std::size_t i = 0; i < 2; ++i) {
      auto& view = panels[i]->view();
      grids[i] = view.isVisible() ? settled_grid(view) : remote_grid(view);
      if (!view.isVisible()) continue;
      const auto& size = view.terminal_size();
      EXPECT_EQ(grids[i], (Grid{size.columns, size.rows})) << "terminal " << i + 1;
      EXPECT_EQ((Grid{terminal::testing::content(view).columns, terminal::testing::content(view).rows}), grids[i])
          << "painted, terminal " << i + 1;
      // The grid fills the view as laid out: another row or column would not fit.
      const auto& m = terminal::testing::metrics(view);
      const double room = view.height() - 2 * view.grid_origin().y();
      EXPECT_LE(double(size.rows) * m.line_height, room) << "terminal " << i + 1;
      EXPECT_GT(double(size.rows + 1) * m.line_height, room) << "terminal " << i + 1;
    }
    return grids;
  };
  std::array<Grid, 2> before = settle();
  // A new tab's shell starts at the size its view was drawn at: no window change.
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(servers_[i].window_changes(), 0) << "terminal " << i + 1;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::array<int, 2> sent{servers_[0].window_changes(), servers_[1].window_changes()};
    step.act();
    const std::array<Grid, 2> after = settle();
    for (std::size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE("terminal " + std::to_string(i + 1));
      EXPECT_EQ(after[i] != before[i], step.resized[i]) << before[i] << " -> " << after[i];
      EXPECT_EQ(servers_[i].window_changes() - sent[i], step.resized[i] ? 1 : 0) << servers_[i].log();
    }
    before = after;
  }
}

// A shell whose prompt sets the window title, typed into while broadcast tiles two tabs: its
// prompt drawn again retitles the tab, the window refreshes its chrome and the tiled groups'
// shares shifted with it, which once resized both terminals again and again without end.
TEST_F(TerminalSizes, TypingBesideATitledPromptSendsNoSize) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1000, 700});
  Workspace* w = built->workspace;
  std::array<terminal::TerminalPanel*, 2> panels{};
  for (std::size_t i = 0; i < 2; ++i) {
    dispatch(w, app::ActionId::ConnectHost, hosts_[i]);
    panels[i] = w->terminal_panel(i + 1);
    ASSERT_NE(panels[i], nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return panels[i]->view().engine().lifecycle().state == terminal::LifecycleState::Running; }, 30000))
        << servers_[i].log();
    panels[i]->view().engine().write_input("exec bash --norc\r");
    panels[i]->view().engine().write_input("PS1='\\[\\e]0;\\u@\\h: \\w\\a\\]\\u@\\h:\\w\\$ '\r");
  }
  dispatch(w, app::ActionId::ToggleTerminalBroadcast);
  tick(w, 1, true);
  tick(w, 2, true);
  QTest::qWait(300);
  std::array<Grid, 2> before;
  for (std::size_t i = 0; i < 2; ++i) before[i] = remote_grid(panels[i]->view());
  const std::array<int, 2> sent{servers_[0].window_changes(), servers_[1].window_changes()};
  auto& view = panels[0]->view();
  view.setFocus();
  for (int i = 0; i < 3; ++i) {
    QTest::keyClicks(&view, "echo typed");
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::qWait(100);
  }
  QTest::qWait(300);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE("terminal " + std::to_string(i + 1));
    EXPECT_EQ(remote_grid(panels[i]->view()), before[i]);
    EXPECT_EQ(servers_[i].window_changes() - sent[i], 0);
  }
}

// Connects a tab to each of the first n hosts and waits for their shells.
std::vector<terminal::TerminalPanel*> connect_tabs(Workspace* w, const std::array<hosts::Id, 4>& hosts,
                                                   const std::array<testsupport::SshdServer, 4>& servers,
                                                   std::size_t n) {
  std::vector<terminal::TerminalPanel*> panels;
  for (std::size_t i = 0; i < n; ++i) {
    dispatch(w, app::ActionId::ConnectHost, hosts[i]);
    panels.push_back(w->terminal_panel(i + 1));
    EXPECT_NE(panels.back(), nullptr);
    if (!panels.back()) return {};
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return panels.back()->view().engine().lifecycle().state == terminal::LifecycleState::Running; }, 30000))
        << servers[i].log();
  }
  return panels;
}

// Whether the view's grid fills it as laid out: another row would not fit.
void expect_filled(terminal::TerminalView& view) {
  const auto& m = terminal::testing::metrics(view);
  const double room = view.height() - 2 * view.grid_origin().y();
  EXPECT_LE(double(view.terminal_size().rows) * m.line_height, room);
  EXPECT_GT(double(view.terminal_size().rows + 1) * m.line_height, room);
}

// Broadcast tiles its targets in a grid of two columns; a tile closed with its tab's close
// button leaves the others the dock's room, none crushed to its strip, and each remaining
// shell gets one window change, with the size its view ends at. Each tile of 3 and of 4 in
// turn, each in a workspace of its own.
struct TileClosed {
  std::size_t tiles;
  std::size_t closed;
};

class TileClosing : public TerminalSizes, public ::testing::WithParamInterface<TileClosed> {};

TEST_P(TileClosing, SendsTheOthersTheirFinalSize) {
  const auto [tiles, closed] = GetParam();
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1600, 1000});
  Workspace* w = built->workspace;
  const auto panels = connect_tabs(w, hosts_, servers_, tiles);
  ASSERT_EQ(panels.size(), tiles);
  dispatch(w, app::ActionId::ToggleTerminalBroadcast);
  for (std::size_t i = 0; i < tiles; ++i) tick(w, i + 1, true);
  ASSERT_EQ(w->dock()->groups().size(), tiles);
  std::vector<Grid> before;
  std::vector<int> sent;
  for (std::size_t i = 0; i < tiles; ++i) {
    before.push_back(settled_grid(panels[i]->view()));
    sent.push_back(servers_[i].window_changes());
  }
  auto* close = ui::find_element<QAbstractButton>(w, "close-terminal-" + std::to_string(closed + 1));
  ASSERT_NE(close, nullptr);
  close->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->terminal_panel(closed + 1) == nullptr; }, 5000));
  QTest::qWait(300);
  ASSERT_EQ(w->dock()->groups().size(), tiles - 1);
  QWidget* dock = w->dock();
  for (TabGroup* group : w->dock()->groups()) {
    EXPECT_GE(group->width(), dock->width() / 3);
    EXPECT_GE(group->height(), dock->height() / 3);
  }
  for (std::size_t i = 0; i < tiles; ++i) {
    if (i == closed) continue;
    SCOPED_TRACE("terminal " + std::to_string(i + 1));
    auto& view = panels[i]->view();
    const Grid after = settled_grid(view);
    expect_filled(view);
    EXPECT_EQ(servers_[i].window_changes() - sent[i], after != before[i] ? 1 : 0)
        << before[i] << " -> " << after << "\n"
        << servers_[i].log();
  }
}

INSTANTIATE_TEST_SUITE_P(Grids, TileClosing,
                         ::testing::Values(TileClosed{3, 0}, TileClosed{3, 1}, TileClosed{3, 2}, TileClosed{4, 0},
                                           TileClosed{4, 1}, TileClosed{4, 2}, TileClosed{4, 3}),
                         [](const ::testing::TestParamInfo<TileClosed>& param) {
                           return std::to_string(param.param.tiles) + "TilesClosing" +
                                  std::to_string(param.param.closed + 1);
                         });

// A group pressed down to less than a line of its terminal and given its room back: the shell
// is sent the size the view has again.
TEST_F(TerminalSizes, AViewSmallerThanALineSendsItsSizeWhenItGrows) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1280, 720});
  Workspace* w = built->workspace;
  const auto panels = connect_tabs(w, hosts_, servers_, 2);
  ASSERT_EQ(panels.size(), 2u);
  w->dock()->move_panel(panels[1], w->dock()->group_of(panels[0]), DropZone::Bottom);
  QTest::qWait(300);
  auto* splitter = qobject_cast<QSplitter*>(w->dock()->group_of(panels[1])->parentWidget());
  ASSERT_NE(splitter, nullptr);
  const QList<int> shares = splitter->sizes();
  const int whole = shares[0] + shares[1];
  auto& view = panels[1]->view();
  const Grid first = remote_grid(view);
  splitter->setSizes({whole, 0});
  QTest::qWait(300);
  ASSERT_LT(view.height(), terminal::testing::metrics(view).line_height + 2 * view.grid_origin().y())
      << "the view holds less than a line";
  const int sent = servers_[1].window_changes();
  splitter->setSizes({whole / 3, whole - whole / 3});
  const Grid grown = settled_grid(view);
  EXPECT_NE(grown, first);
  expect_filled(view);
  EXPECT_EQ(servers_[1].window_changes() - sent, 1) << servers_[1].log();
}

// A new tab's shell is asked for at the size its view is drawn at: the PTY request has that
// size and no window change follows, for the first tab of a window and one opened beside it.
TEST_F(TerminalSizes, ANewTabAsksForItsDrawnSizeOnly) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1000, 700});
  Workspace* w = built->workspace;
  const auto panels = connect_tabs(w, hosts_, servers_, 2);
  ASSERT_EQ(panels.size(), 2u);
  for (std::size_t i = 0; i < panels.size(); ++i) {
    SCOPED_TRACE("terminal " + std::to_string(i + 1));
    if (!panels[i]->view().isVisible()) w->dock()->activate(panels[i]);
    const Grid drawn = settled_grid(panels[i]->view());
    expect_filled(panels[i]->view());
    EXPECT_NE(drawn, (Grid{80, 24})) << "a size of its own, not the engine's first";
    EXPECT_EQ(servers_[i].window_changes(), 0) << servers_[i].log();
  }
}

// A back tab reconnected after its group's page has grown (the window made larger while
// another tab was in front): its new session asks for the size of the page it comes in front
// on, not the one it was drawn at last, so that showing it sends nothing.
TEST_F(TerminalSizes, ABackTabReconnectedAsksForItsPagesSize) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1000, 700});
  Workspace* w = built->workspace;
  const auto panels = connect_tabs(w, hosts_, servers_, 2);
  ASSERT_EQ(panels.size(), 2u);
  auto& back = panels[0]->view();
  ASSERT_FALSE(back.isVisible());
  built->window.resize(1300, 850);
  w->resize(1300, 850);
  (void)settled_grid(panels[1]->view());
  const std::uint64_t first = back.engine().generation();
  dispatch(w, app::ActionId::ReconnectTerminal, 1);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return back.engine().generation() != first &&
               back.engine().lifecycle().state == terminal::LifecycleState::Running;
      },
      30000))
      << servers_[0].log();
  ASSERT_FALSE(back.isVisible()) << "the reconnect leaves the tab behind";
  const int sent = servers_[0].window_changes();
  w->dock()->activate(panels[0]);
  const Grid drawn = settled_grid(back);
  expect_filled(back);
  EXPECT_EQ(servers_[0].window_changes(), sent) << "shown at " << drawn << "\n" << servers_[0].log();
}

// The tabs of the last run reopened at start: each new tab comes in front of the one before
// for a moment. The one in front at the end asks for the size it is drawn at, and those
// behind it for the size of the same page, so that none is sent a window change. The window
// is sized to the screen and the window manager then fits it, with its title bar, to the
// screen as it maps it: the tabs opened before that keep the larger page until shown.
struct ReopenScreen {
  const char* name;
  QSize window;                 // as the program sizes it to the screen
  std::optional<QSize> placed;  // as the window manager maps it, under its title bar
};

void PrintTo(const ReopenScreen& screen, std::ostream* out) {
  *out << screen.name;
}

class ReopenedTabSizes : public TerminalSizes, public ::testing::WithParamInterface<ReopenScreen> {};

TEST_P(ReopenedTabSizes, TabsReopenedAtStartAskForTheirDrawnSizeOnly) {
  ASSERT_TRUE(write_open_terminals(data_.path() / kOpenTerminalsFile, {{hosts_[0], hosts_[1], hosts_[2]}, 0}));
  auto built = build_test_workspace(data_.path(), std::nullopt, false, GetParam().window, false, GetParam().placed);
  Workspace* w = built->workspace;
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->dock_tabs().terminals().remotes().size() == 3u; }, 20000));
  terminal::TerminalPanel* front = w->terminal_panel(1);
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(front->host().id, static_cast<std::uint64_t>(hosts_[0]));
  ASSERT_TRUE(front->view().isVisible()) << "last run's front tab is in front";
  const QSize placed = GetParam().placed.value_or(GetParam().window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return built->window.size() == placed; }, 20000)) << "placed by the window system";
  for (std::uint64_t key : {1u, 2u, 3u})
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w->terminal_panel(key)->view().engine().lifecycle().state == terminal::LifecycleState::Running; },
        30000))
        << servers_[key - 1].log();
  const Grid drawn = settled_grid(front->view());
  expect_filled(front->view());
  EXPECT_NE(drawn, (Grid{80, 24})) << "a size of its own, not the engine's first";
  EXPECT_EQ(servers_[0].window_changes(), 0) << servers_[0].log();
  for (std::uint64_t key : {2u, 3u}) {
    SCOPED_TRACE("back tab " + std::to_string(key));
    terminal::TerminalPanel* back = w->terminal_panel(key);
    ASSERT_NE(back, nullptr);
    w->dock()->activate(back);
    EXPECT_EQ(settled_grid(back->view()), drawn) << "the page of the same group";
    EXPECT_EQ(servers_[key - 1].window_changes(), 0) << servers_[key - 1].log();
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ReopenedTabSizes,
                         ::testing::Values(ReopenScreen{"AWindowOfItsOwnSize", {1000, 700}, std::nullopt},
                                           ReopenScreen{"MaximizedOnA1280x720Screen", {1280, 720}, QSize(1280, 701)},
                                           ReopenScreen{"MaximizedOnA1600x1000Screen", {1600, 1000}, QSize(1600, 981)}),
                         [](const ::testing::TestParamInfo<ReopenScreen>& param) {
                           return std::string(param.param.name);
                         });

// A local shell that writes to a file of the test the size it starts at, each window change
// it is sent, and the size it has when asked by the line "probe"; "quit" ends it.
constexpr const char* kSizeNotingShell = R"sh(#!/bin/bash
notes="$1"
trap 'echo "change $(stty size)" >> "$notes"' WINCH
echo "start $(stty size)" >> "$notes"
echo shell-ready
while :; do
  read -r line
  status=$?
  case "$line" in
    quit) exit 0 ;;
    probe) echo "probe $(stty size)" >> "$notes" ;;
  esac
  # A window change breaks the wait for a line; an end of input ends the shell.
  [ "$status" -eq 0 ] || [ "$status" -gt 128 ] || exit 0
done
)sh";

// The sizes the shell noted: "start", "change" or "probe", then rows and columns.
struct Noted {
  std::string kind;
  Grid grid;
};

std::vector<Noted> noted_sizes(const fs::path& notes) {
  std::vector<Noted> out;
  std::istringstream lines(read_all(notes));
  std::string kind;
  std::uint64_t rows = 0, columns = 0;
  while (lines >> kind >> rows >> columns) out.push_back({kind, {columns, rows}});
  return out;
}

struct RestartControl {
  const char* name;
  const char* element;  // the button's element id, before the tab's number
  // The shell's group beside the settings' group, both a little wider than their least as
  // the user dragged the handle between them; the keys in the settings until the restart.
  bool beside_settings = false;
};

class LocalShellSizes : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set_locale("en"); }
  // A window whose local shells note each size they start at or are sent in `notes_`.
  std::unique_ptr<TestWorkspace> start_noting_shells() {
    const fs::path script = data_.write("noting-shell", kSizeNotingShell, 0755);
    return build_test_workspace(
        data_.path(), R"({"local_terminal": {"shell": ")" + script.string() + " " + notes_.string() + R"("}})", false,
        {1000, 700});
  }
  testsupport::TempDir data_{"korvane-local-sizes"};
  const fs::path notes_ = data_.path() / "sizes";
};

class LocalShellRestart : public LocalShellSizes, public ::testing::WithParamInterface<RestartControl> {};

// A new local tab's shell starts at the size its view is drawn at and is sent no window
// change: the first tab of a window, and one opened beside it.
TEST_F(LocalShellSizes, ANewShellStartsAtItsDrawnSizeOnly) {
  auto built = start_noting_shells();
  Workspace* w = built->workspace;
  std::vector<Noted> expected;
  for (std::uint64_t tab = 1; tab <= 2; ++tab) {
    SCOPED_TRACE("tab " + std::to_string(tab));
    w->open_local_terminal_tab(w->start_local_shell());
    terminal::LocalTerminalPanel* panel = w->local_terminal_panel(tab);
    ASSERT_NE(panel, nullptr);
    auto& view = panel->view();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return view.engine().lifecycle().state == terminal::LifecycleState::Running &&
                 screen_text(view).find("shell-ready") != std::string::npos;
        },
        20000))
        << screen_text(view);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const auto fits = terminal::testing::fitting_size(view);
          return fits && *fits == view.terminal_size();
        },
        20000));
    const Grid drawn{view.terminal_size().columns, view.terminal_size().rows};
    EXPECT_NE(drawn, (Grid{80, 24})) << "a size of its own, not the engine's first";
    expected.push_back({"start", drawn});
    expected.push_back({"probe", drawn});
    view.engine().write_input("probe\r");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const auto sizes = noted_sizes(notes_);
          return std::ranges::count(sizes, std::string("probe"), &Noted::kind) == std::ptrdiff_t(tab);
        },
        20000))
        << read_all(notes_) << screen_text(view);
  }
  const auto sizes = noted_sizes(notes_);
  ASSERT_EQ(sizes.size(), expected.size()) << "a start and a probe each, no window change\n" << read_all(notes_);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(sizes[i].kind, expected[i].kind) << read_all(notes_);
    EXPECT_EQ(sizes[i].grid, expected[i].grid) << sizes[i].kind << " " << i;
  }
}

TEST_P(LocalShellRestart, StartsTheShellAtTheFinalSizeOnly) {
  auto built = start_noting_shells();
  Workspace* w = built->workspace;
  w->open_local_terminal_tab(w->start_local_shell());
  terminal::LocalTerminalPanel* panel = w->local_terminal_panel(1);
  ASSERT_NE(panel, nullptr);
  auto& view = panel->view();
  // Its session runs and it waits for a line: what is typed now reaches it.
  const auto shows_ready = [&] {
    return view.engine().lifecycle().state == terminal::LifecycleState::Running &&
           screen_text(view).find("shell-ready") != std::string::npos;
  };
  ASSERT_TRUE(QTest::qWaitFor(shows_ready, 20000)) << screen_text(view);
  if (GetParam().beside_settings) {
    dispatch(w, app::ActionId::OpenSettings);
    QWidget* settings = w->dock_tabs().panels().settings_tab();
    ASSERT_NE(settings, nullptr);
    w->dock()->move_panel(settings, w->dock()->group_of(panel), DropZone::Left);
    QApplication::processEvents();
    TabGroup* group = w->dock()->group_of(settings);
    ASSERT_TRUE(testing::drag_group_edge(group, group->minimumSizeHint().width() + 16));
    TabGroup* shells = w->dock()->group_of(panel);
    ASSERT_GT(shells->width(), shells->minimumSizeHint().width());
  }
  // The first shell's own sizes are not counted: it ends, and its exit bar shows.
  view.engine().write_input("quit\r");
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Exited; }, 20000));
  auto* bar = ui::find_element<QWidget>(w, "local-terminal-exit-1");
  ASSERT_NE(bar, nullptr);
  const auto drawn_size_sent = [&] {
    const auto fits = terminal::testing::fitting_size(view);
    return fits && *fits == view.terminal_size();
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && drawn_size_sent(); }, 20000));
  const Grid with_bar{view.terminal_size().columns, view.terminal_size().rows};
  // The tab's title is made anew as the shell ends: its button is looked up once it shows.
  QAbstractButton* restart = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        restart = nullptr;
        for (auto* b : w->findChildren<QAbstractButton*>(QString(GetParam().element) + "1"))
          if (b->isVisible()) restart = b;
        return restart != nullptr;
      },
      20000));
  const std::size_t before = noted_sizes(notes_).size();

  restart->click();
  ASSERT_TRUE(QTest::qWaitFor(shows_ready, 20000)) << screen_text(view);
  EXPECT_FALSE(bar->isVisible());
  // Settled: the view was drawn at the size its room holds, and the shell has it.
  ASSERT_TRUE(QTest::qWaitFor(drawn_size_sent, 20000));
  const Grid final_size{view.terminal_size().columns, view.terminal_size().rows};
  EXPECT_GT(final_size.rows, with_bar.rows) << "the view takes the bar's room";
  view.engine().write_input("probe\r");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto sizes = noted_sizes(notes_);
        return !sizes.empty() && sizes.back().kind == "probe" && sizes.back().grid == final_size;
      },
      20000))
      << read_all(notes_) << screen_text(view);
  const auto sizes = noted_sizes(notes_);
  ASSERT_EQ(sizes.size(), before + 2) << "one start and the probe, no window change\n" << read_all(notes_);
  EXPECT_EQ(sizes[before].kind, "start");
  EXPECT_EQ(sizes[before].grid, final_size);
}

INSTANTIATE_TEST_SUITE_P(Controls, LocalShellRestart,
                         ::testing::Values(RestartControl{"ExitBar", "restart-local-terminal-"},
                                           RestartControl{"TabButton", "restart-local-terminal-toolbar-"},
                                           RestartControl{"ExitBarBesideTheSettings", "restart-local-terminal-", true},
                                           RestartControl{"TabButtonBesideTheSettings",
                                                          "restart-local-terminal-toolbar-", true}),
                         [](const ::testing::TestParamInfo<RestartControl>& param) { return param.param.name; });

// A tab behind another, pulled out of the strip and dropped beside a group, makes a split of
// its own: its shell is sent one window change, the size of the new split, and none for the
// picture the drag shows of it. The tab behind a tab of its group, and behind the settings
// after the centre was split in two.
class BackTabDragged : public TerminalSizes, public ::testing::WithParamInterface<bool> {};

TEST_P(BackTabDragged, IntoASplitSendsOnlyItsFinalSize) {
  const bool split = GetParam();
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1280, 720});
  Workspace* w = built->workspace;
  const auto panels = connect_tabs(w, hosts_, servers_, 2);
  ASSERT_EQ(panels.size(), 2u);
  if (split) {
    w->dock()->move_panel(panels[1], w->dock()->group_of(panels[0]), DropZone::Right);
    w->dock_tabs().activate({app::TabKind::RemoteTerminal, 1});
    settled_grid(panels[0]->view());
    dispatch(w, app::ActionId::OpenSettings);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panels[0]->view().isVisible(); }, 5000));
  }
  TabGroup* group = w->dock()->group_of(panels[0]);
  ASSERT_FALSE(panels[0]->view().isVisible()) << "a tab behind another";
  const Grid behind = remote_grid(panels[0]->view());
  const int sent = servers_[0].window_changes();
  QTabBar* bar = group->tabBar();
  // Taken by its title where the strip shows it: a tab that the strip's edge cuts leaves the
  // rest of its piece empty, and that takes no press.
  const int index = group->indexOf(panels[0]);
  const QWidget* title = bar->tabButton(index, QTabBar::LeftSide);
  ASSERT_NE(title, nullptr);
  const QRect shown = title->geometry() & bar->tabRect(index) & bar->rect();
  ASSERT_FALSE(shown.isEmpty()) << "the tab behind shows its title";
  const QPoint at = shown.center();
  QTest::mousePress(bar, Qt::LeftButton, {}, at);
  QTest::mouseMove(bar, at + QPoint(0, 8));
  QTest::mouseMove(bar, QPoint(at.x(), bar->height() + 80));
  auto* drag = bar->findChild<QDrag*>();
  ASSERT_NE(drag, nullptr) << "the tab pulled out starts a drag";
  const std::uint64_t number = drag->mimeData()->data(kDockTabMime).toULongLong();
  ASSERT_EQ(w->dock()->panel_by_number(number), panels[0]);
  const QPoint right_edge(group->width() * 7 / 8, group->height() / 2);
  EXPECT_TRUE(testing::drop_dock_tab(group, right_edge, number));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(at.x(), bar->height() + 80));
  ASSERT_EQ(w->dock()->groups().size(), split ? 3u : 2u);
  ASSERT_NE(w->dock()->group_of(panels[0]), group);
  const Grid after = settled_grid(panels[0]->view());
  expect_filled(panels[0]->view());
  EXPECT_EQ(servers_[0].window_changes() - sent, after != behind ? 1 : 0) << behind << " -> " << after << "\n"
                                                                          << servers_[0].log();
}

INSTANTIATE_TEST_SUITE_P(Layouts, BackTabDragged, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& param) {
  return param.param ? std::string("BehindTheSettingsInASplit") : std::string("InOneGroup");
});

}  // namespace
}  // namespace korvane::workspace
