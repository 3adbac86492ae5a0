// The compose pane on real shells in a pty: what it sends, Ctrl+C, the full-screen
// refusal, sending to every checked terminal, the snippets menu and the history walk.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QWidgetAction>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/actions/action_binding.h"
#include "app/shortcuts/install.h"
#include "base/atomic_file.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/records.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/elided_label.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/plain_text.h"
#include "settings/settings.h"
#include "shared/testing/drawn_text.h"
#include "terminal/visible_rows.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/compose_history.h"
#include "workspace/chrome/compose_pane.h"
#include "workspace/chrome/sidebar_widths.h"
#include "workspace/tabs/broadcast.h"
#include "shared/testing/notices.h"
#include "workspace/chrome/testing/compose_pane_watch.h"

namespace korvane::workspace {
namespace {

using namespace std::chrono_literals;

bool shows(terminal::TerminalView& view, std::string_view text) {
  return screen_text(view).find(text) != std::string::npos;
}

// The menu's entries as shown: "-" for a separator, a heading's text, an entry's text.
QStringList menu_texts(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) {
    auto* heading = qobject_cast<QWidgetAction*>(a);
    auto* label = heading ? qobject_cast<QLabel*>(heading->defaultWidget()) : nullptr;
    out << (a->isSeparator() ? QStringLiteral("-") : label ? label->text() : a->text());
  }
  return out;
}

bool toast_says(Workspace* w, const QString& text) {
  for (auto* toast : shared::testing::toasts(shared::notification_area(w->window())))
    if (toast->notification().message.contains(text)) return true;
  return false;
}

struct ComposeOnShells : ::testing::TestWithParam<const char*> {
  testsupport::TempDir data{"korvane-compose"};
  // A home without start-up files: the shells keep the plain prompt.
  testsupport::ScopedEnv home{"HOME", data.path().string()};
  std::unique_ptr<TestWorkspace> built;
  Workspace* w = nullptr;

  void SetUp() override {
    i18n::set_locale("en");
    ::setenv("PS1", "$ ", 1);
    app::shortcuts::init_shortcuts();
  }
  void TearDown() override {
    built.reset();
    // What a styled build applied stays with the application otherwise.
    if (styled) qApp->setStyleSheet(QString());
  }
  // Styled: with the app theme's style sheet, as the program runs.
  void build(bool compose_pane, bool with_style = false) {
    styled = with_style;
    built = build_test_workspace(data.path(),
                                 std::string(R"({"local_terminal": {"shell": ")") + GetParam() +
                                     R"("}, "compose_pane": )" + (compose_pane ? "true" : "false") + "}",
                                 false, {1000, 700}, with_style);
    if (with_style) built->runtime->apply();
    w = built->workspace;
  }
  bool styled = false;
  terminal::TerminalView& open_shell() {
    w->open_local_terminal_tab(w->start_local_shell());
    auto& view = w->local_terminal_panel(w->terminals().local_keys().back())->view();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }, 10000));
    // The system's start-up file may set its own prompt.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(view, "$ ") || shows(view, "# "); }, 10000)) << screen_text(view);
    return view;
  }
  ComposePane* pane() const { return w->compose_pane(); }
  void send(const QString& text) {
    pane()->input()->setPlainText(text);
    QTest::keyClick(pane()->input(), Qt::Key_Return);
  }
};

TEST_P(ComposeOnShells, SendsTheTextAsOnePieceStopsAProgramAndRefusesAFullScreenOne) {
  build(true);
  auto& view = open_shell();
  ASSERT_TRUE(pane()->isVisible());
  EXPECT_EQ(ui::find_element<shared::ElidedLabel>(pane(), "compose-pane-target")->full_text(),
            w->local_terminal_panel(w->terminals().local_keys().back())->tab_title());
  EXPECT_EQ(ui::find_element<QPushButton>(pane(), "compose-send")->text().trimmed(),
            i18n::localize("workspace.compose.send"));
  EXPECT_FALSE(ui::find_element(pane(), "broadcast-keys-tip")->isVisible());

  // Two commands and trailing blank lines: both run, the blank lines are not sent.
  send("echo one-$((1+1))\necho two-$((2+1))\n\n");
  EXPECT_TRUE(QTest::qWaitFor([&] { return shows(view, "one-2") && shows(view, "two-3"); }, 10000))
      << screen_text(view);
  EXPECT_TRUE(pane()->input()->toPlainText().isEmpty());
  EXPECT_EQ(testing::history_of(*pane()).commands.back(), "echo one-$((1+1))\necho two-$((2+1))");

  // The echo comes from the program itself, so once it shows the program holds the
  // terminal (a builtin's echo may come before the shell hands it over): the interrupt
  // stops it.
  send("sh -c 'echo asleep-$((2*2)); exec sleep 100'");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shows(view, "asleep-4"); }, 10000)) << screen_text(view);
  QTest::mouseClick(ui::find_element<QPushButton>(pane(), "compose-interrupt"), Qt::LeftButton);
  send("echo after-$((3*3))");
  EXPECT_TRUE(QTest::qWaitFor([&] { return shows(view, "after-9"); }, 5000)) << screen_text(view);

  send("less /etc/passwd");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.engine().shows_main_screen(); }, 10000)) << screen_text(view);
  send("echo never");
  EXPECT_TRUE(toast_says(w, i18n::localize("workspace.compose.refused", {{"names", "x"}, {"error", "y"}}).left(6)));
  EXPECT_EQ(pane()->input()->toPlainText(), QStringLiteral("echo never")) << "a refused text stays";
  // less takes keys once its prompt (the file's name at first) stands on the last line: a key
  // that comes while it still sets the terminal up may be dropped with what was typed ahead.
  const auto less_prompts = [&] {
    const auto content = view.engine().visible_content();
    return content.cursor_row && *content.cursor_row + 1 == content.rows && content.cursor_column > 0;
  };
  ASSERT_TRUE(QTest::qWaitFor(less_prompts, 10000)) << screen_text(view);
  view.send_terminal_input(terminal::InputText{"q"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.engine().shows_main_screen(); }, 10000)) << screen_text(view);
  EXPECT_NE(testing::history_of(*pane()).commands.back(), "echo never");
}

TEST_P(ComposeOnShells, TwoCheckedTerminalsGetSendToAll) {
  build(false);
  auto& first = open_shell();
  auto& second = open_shell();
  EXPECT_FALSE(pane()->isVisible()) << "the setting is off";
  ui::dispatch_action(w, app::action_value(app::ActionId::ToggleTerminalBroadcast));
  for (auto key : w->terminals().local_keys())
    ui::dispatch_action(w, app::action_value(app::ActionId::SetBroadcastTarget,
                                             app::BroadcastTarget{{app::TabKind::LocalTerminal, key}, true}));
  ASSERT_TRUE(pane()->isVisible()) << "broadcasting to two shows the pane";
  EXPECT_EQ(ui::find_element<shared::ElidedLabel>(pane(), "compose-pane-target")->full_text(),
            i18n::localize("workspace.compose.broadcast_target", {{"count", "2"}}));
  EXPECT_EQ(ui::find_element<QPushButton>(pane(), "compose-send")->text().trimmed(),
            i18n::localize("workspace.compose.send_all"));
  EXPECT_EQ(ui::find_element(pane(), "compose-close")->toolTip(),
            shared::plain_tooltip(i18n::localize("workspace.broadcast.end")));
  auto* keys = ui::find_element<shared::Switch>(pane(), "broadcast-keys");
  ASSERT_TRUE(keys->isVisible());
  EXPECT_FALSE(keys->isChecked());
  QTest::mouseClick(keys, Qt::LeftButton);
  EXPECT_TRUE(w->broadcast().keys());
  EXPECT_TRUE(keys->isChecked());
  // Setting up the broadcast left the keys in the pane's input.
  EXPECT_TRUE(QTest::qWaitFor([&] { return pane()->input()->hasFocus(); }, 2000));

  pane()->input()->setPlainText("echo both-$((6*7))");
  QTest::mouseClick(ui::find_element<QPushButton>(pane(), "compose-send"), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shows(first, "both-42") && shows(second, "both-42"); }, 10000));

  // Closing ends the broadcast; the pane goes with it.
  QTest::mouseClick(ui::find_element<QWidget>(pane(), "compose-close"), Qt::LeftButton);
  EXPECT_FALSE(w->broadcast().active());
  EXPECT_FALSE(pane()->isVisible());
}

TEST_P(ComposeOnShells, CtrlShiftEShowsThePaneAndASnippetRunsFromItsMenu) {
  build(false);
  auto& view = open_shell();
  w->hosts()->update([](hosts::HostData& d) {
    const hosts::Id servers = hosts::add_snippet_category(d, "Servers", std::nullopt);
    const hosts::Id web = hosts::add_snippet_category(d, "Web", servers);
    hosts::SnippetDraft draft;
    draft.name = "hello";
    draft.command = "echo snip-$((5*5))";
    draft.category_id = web;
    draft.run_on_click = true;
    hosts::add_snippet(d, draft);
  });
  view.setFocus();
  QTest::keyClick(&view, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(pane()->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return pane()->input()->hasFocus(); }, 2000)) << "on the next pass";
  EXPECT_TRUE(settings::settings_snapshot(*w->settings())->compose_pane) << "kept for the next start";

  auto* snippets = ui::find_element<QPushButton>(pane(), "compose-snippets");
  ASSERT_TRUE(snippets->isEnabled());
  QTest::mouseClick(snippets, Qt::LeftButton);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu_texts(menu), (QStringList{QStringLiteral("Servers / Web"), QStringLiteral("hello")}));
  menu->actions().last()->trigger();
  menu->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return shows(view, "snip-25"); }, 10000)) << screen_text(view);
  EXPECT_TRUE(testing::history_of(*pane()).commands.empty()) << "a snippet is not history";

  pane()->input()->setFocus();
  QTest::keyClick(pane()->input(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(pane()->isVisible());
  // The popup menu may have left the window inactive: the window's own focus tells.
  EXPECT_EQ(view.window()->focusWidget(), &view) << "the keys go back to the terminal";
}

// The pane is made when it first shows, after the workspace: it reads the commands the last
// run kept then, and keeps what it sends in the same file.
TEST_P(ComposeOnShells, APaneMadeAfterTheStartReadsAndKeepsTheLastRunsCommands) {
  std::ofstream(data.path() / "compose-history.json") << serialize_compose_history({"echo earlier"});
  build(true, true);
  auto& view = open_shell();
  ASSERT_TRUE(pane()->isVisible());
  // Seven lines of the monospace font it shows, measured once the pane is styled.
  EXPECT_EQ(pane()->input()->maximumHeight(),
            QFontMetrics(pane()->input()->font()).lineSpacing() * 7 + shared::kit_style().px(1));
  EXPECT_EQ(testing::history_of(*pane()).commands, std::vector<std::string>{"echo earlier"});
  send("echo later-$((4+4))");
  EXPECT_TRUE(QTest::qWaitFor([&] { return shows(view, "later-8"); }, 10000)) << screen_text(view);
  const auto kept = base::read_file(data.path() / "compose-history.json");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(parse_compose_history(*kept), (std::vector<std::string>{"echo earlier", "echo later-$((4+4))"}));
}

INSTANTIATE_TEST_SUITE_P(Shells, ComposeOnShells, ::testing::Values("/bin/bash", "/bin/dash"),
                         [](const auto& param_info) { return std::string(param_info.param).substr(5); });

TEST(ComposePaneAlone, TheSnippetsButtonSaysWhenThereAreNone) {
  auto store = std::make_shared<host::HostStore>(hosts::empty_hosts_data());
  ComposePane pane(store);
  auto* button = ui::find_element<QPushButton>(&pane, "compose-snippets");
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(button->toolTip(), shared::plain_tooltip(i18n::localize("workspace.compose.no_snippets")));
  store->update([](hosts::HostData& d) {
    for (const char* name : {"b", "a"}) {
      hosts::SnippetDraft draft;
      draft.name = name;
      draft.command = "true";
      hosts::add_snippet(d, draft);
    }
  });
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(button->toolTip(), shared::plain_tooltip(i18n::localize("workspace.compose.snippets_tooltip")));
  std::unique_ptr<QMenu> menu(pane.build_snippets_menu());
  EXPECT_EQ(menu_texts(menu.get()), (QStringList{QStringLiteral("b"), QStringLiteral("a")}))
      << "in their order, no heading, no separator";
}

TEST(ComposePaneAlone, UpAndDownWalkTheHistoryOnlyFromTheEdgeLines) {
  const struct {
    const char* name;
    const char* typed;
    int cursor;  // -1: the end
    std::vector<Qt::Key> keys;
    const char* shown;
    std::size_t position;
  } cases[] = {
      {"up from a new command", "draft", -1, {Qt::Key_Up}, "two\nlines", 2},
      {"down from the first line of a recalled entry first moves the cursor",
       "draft",
       -1,
       {Qt::Key_Up, Qt::Key_Down},
       "two\nlines",
       2},
      {"up and back down", "draft", -1, {Qt::Key_Up, Qt::Key_Down, Qt::Key_Down}, "draft", 3},
      {"up twice through a multi-line entry", "", -1, {Qt::Key_Up, Qt::Key_Up}, "b", 1},
      {"down at the newest does nothing", "x", -1, {Qt::Key_Down}, "x", 3},
      {"up from the second line only moves the cursor", "a\nb", -1, {Qt::Key_Up}, "a\nb", 3},
      {"up past the oldest stays", "", -1, {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}, "one", 0},
  };
  for (const auto& c : cases) {
    ComposePane pane(nullptr);
    testing::history_of(pane) = ComposeHistory{{"one", "b", "two\nlines"}, std::nullopt, {}, 3};
    pane.input()->setPlainText(QString::fromUtf8(c.typed));
    pane.input()->moveCursor(QTextCursor::End);
    for (Qt::Key key : c.keys) QTest::keyClick(pane.input(), key);
    EXPECT_EQ(pane.input()->toPlainText().toStdString(), c.shown) << c.name;
    EXPECT_EQ(testing::history_of(pane).position, c.position) << c.name;
  }
  // A selection keeps the history where it is.
  ComposePane pane(nullptr);
  testing::history_of(pane) = ComposeHistory{{"one"}, std::nullopt, {}, 1};
  pane.input()->setPlainText("abc");
  pane.input()->selectAll();
  QTest::keyClick(pane.input(), Qt::Key_Up);
  EXPECT_EQ(testing::history_of(pane).position, 1u);
  // Going up lands on the end of the first line, so the next Up goes on at once.
  pane.input()->moveCursor(QTextCursor::End);
  testing::history_of(pane) = ComposeHistory{{"first\nsecond"}, std::nullopt, {}, 1};
  QTest::keyClick(pane.input(), Qt::Key_Up);
  EXPECT_EQ(pane.input()->textCursor().blockNumber(), 0);
  EXPECT_EQ(pane.input()->textCursor().positionInBlock(), 5);
}

// In the window at its first size, with the Hosts sidebar dragged as wide as it goes, the
// pane's header still draws its title whole beside the controls, in each language; the front
// terminal's name shows in what is left, cut with "…" when long; and the open tool sidebar
// keeps the width it had, in view and in the settings.
TEST(ComposePaneInTheWindow, ASidebarDraggedWideLeavesTheTitleWhole) {
  testsupport::TempDir data{"korvane-compose-title"};
  testsupport::ScopedEnv home{"HOME", data.path().string()};
  for (const char* locale : {"en", "ja"}) {
    SCOPED_TRACE(locale);
    i18n::set_locale(locale);
    auto built = build_test_workspace(data.path(), R"({"local_terminal": {"shell": "/bin/sh"}, "compose_pane": true})",
                                      false, {1280, 800}, true);
    built->runtime->apply();
    Workspace* w = built->workspace;
    w->open_local_terminal_tab(w->start_local_shell());
    w->chrome().toggle_tool(settings::SidebarTool::Snippets);
    QApplication::processEvents();
    ASSERT_TRUE(w->compose_pane()->isVisible());
    auto* splitter = w->findChild<QSplitter*>("workspace-splitter");
    ASSERT_EQ(splitter->sizes().value(2), kToolWidth) << "the tool sidebar is open";
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint from(handle->width() / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    for (int dx = 50; dx <= 1000; dx += 50) QTest::mouseMove(handle, from + QPoint(dx, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(1000, 0));
    QApplication::processEvents();
    EXPECT_GT(splitter->sizes().value(0), kLeftWidth + 100) << "the drag widened the sidebar";
    EXPECT_EQ(splitter->sizes().value(2), kToolWidth) << "the drag left the tool sidebar as it was";
    w->chrome().sidebar_widths().persist();
    const auto stored = built->settings()->record().sidebar_widths;
    EXPECT_NE(stored.left, std::nullopt);
    EXPECT_EQ(stored.right, std::nullopt) << "the tool width stays the default";

    QLabel* title = nullptr;
    for (auto* label : ui::find_element(w->compose_pane(), "compose-pane-title")->findChildren<QLabel*>())
      if (label->text() == i18n::localize("workspace.compose.title")) title = label;
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(testsupport::text_drawn_whole(*title, 0));
    auto* target = ui::find_element<shared::ElidedLabel>(w->compose_pane(), "compose-pane-target");
    ASSERT_NE(target, nullptr);
    const auto target_shows = [&](const QString& name) {
      QApplication::processEvents();
      EXPECT_EQ(target->full_text(), name);
      const QString shown = target->shown_text();
      EXPECT_TRUE(shown == name || (shown.endsWith(QStringLiteral("…")) && name.startsWith(shown.chopped(1))))
          << shown.toStdString();
      // Something stands out of the background: the name or at least the cut mark.
      const QImage drawn = target->grab().toImage();
      const QColor ground = drawn.pixelColor(0, 0);
      int inked = 0;
      for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
          const QColor c = drawn.pixelColor(x, y);
          if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                  std::abs(c.blue() - ground.blue()) >
              60)
            ++inked;
        }
      EXPECT_GT(inked, 0) << "nothing drawn of " << shown.toStdString();
      return shown;
    };
    target_shows(testing::target(*w->compose_pane()).name);
    const QString long_name = QStringLiteral("a saved terminal with a name far too long for the room beside the title");
    w->open_local_terminal_tab(w->start_local_shell(), hosts::SavedTerminal{.name = long_name.toStdString()});
    EXPECT_TRUE(target_shows(long_name).endsWith(QStringLiteral("…")));
    EXPECT_TRUE(testsupport::text_drawn_whole(*title, 0));
    qApp->setStyleSheet(QString());
  }
  i18n::set_locale("en");
}

}  // namespace
}  // namespace korvane::workspace
