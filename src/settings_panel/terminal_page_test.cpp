// The Terminal page over a real store, real fonts and the shells of this machine.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QPushButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QDropEvent>
#include <QMimeData>
#include <QToolButton>
#include <QScrollArea>
#include <algorithm>
#include <QScrollBar>
#include <filesystem>
#include <fstream>

#include "i18n/i18n.h"
#include "settings/changes.h"
#include "settings_panel/local_shell_editor.h"
#include "settings_panel/testing/page_test_support.h"
#include "settings_panel/sidebar_tools.h"
#include "shared/drag.h"
#include "shared/elided_label.h"
#include "shared/input.h"
#include "shared/button.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/segmented_control.h"
#include "terminal/engine.h"
#include "terminal/local_pty.h"
#include "terminal/shell_command.h"
#include "terminal/testing/test_transport.h"
#include "ui/element_id.h"
#include "terminal/testing/session_threads.h"
#include "settings_panel/testing/local_shell_editor_watch.h"
#include "settings_panel/testing/settings_panel_watch.h"
#include "settings_panel/testing/settings_view_watch.h"

namespace korvane::settings_panel {
namespace {

// The index by which the fixture finds this page. It has to follow if the order of the pages
// changes.
constexpr std::size_t kTerminal = 1;

// A missing row gives null just as a missing dropdown does, so a test's null check covers both
// instead of crashing in the search.
QComboBox* select_in(QWidget* row) {
  return row ? ui::find_element<QComboBox>(row, "setting-select") : nullptr;
}

// One store goes through three states: another family chosen, the default chosen again, and a
// family that is not installed. The dropdown is looked up anew after changes, because the row may
// have been rebuilt.
TEST(TerminalPage, FamilyListStoresNullForTheDefaultAndShowsAnUninstalledFamilyAsTheDefault) {
  // The checks below match the English " (default)", so the language is fixed before the page is
  // built.
  i18n::set_locale("en");
  PageFixture f;
  auto* family = select_in(f.row(kTerminal, "settings.terminal.family"));
  ASSERT_NE(family, nullptr);
  // The families are not there as soon as the panel is, so the test waits up to 20 seconds for a
  // list that is not empty.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !f.panel->font_families()->empty(); }, 20000));
  family = select_in(f.row(kTerminal, "settings.terminal.family"));
  const int count = family->count();
  ASSERT_GE(count, 1);
  // The theme's family comes once, marked as the default.
  int defaults = 0;
  // Each match adds 1. A total of 0 would mean the default is missing from the list, and 2 that it
  // was inserted although the list had it already.
  for (int i = 0; i < count; ++i) defaults += family->itemText(i).endsWith(" (default)");
  EXPECT_EQ(defaults, 1);
  const auto fonts = f.panel->font_families();
  const auto other = std::find_if(fonts->begin(), fonts->end(), [&](const std::string& name) {
    return !family->itemText(family->findText(QString::fromStdString(name))).endsWith("(default)");
  });
  ASSERT_NE(other, fonts->end()) << "this machine needs two monospace families";
  family->setCurrentIndex(family->findText(QString::fromStdString(*other)));
  Q_EMIT family->activated(family->currentIndex());
  EXPECT_EQ(f.now()->terminal_font.family, *other);
  family = select_in(f.row(kTerminal, "settings.terminal.family"));
  for (int i = 0; i < family->count(); ++i)
    if (family->itemText(i).endsWith(" (default)")) {
      // Setting the index from code does not emit activated, which Qt keeps for a choice by the
      // user, so the signal is sent by hand.
      family->setCurrentIndex(i);
      Q_EMIT family->activated(i);
    }
  EXPECT_EQ(f.now()->terminal_font.family, std::nullopt) << "the default keeps following the theme";

  // Written straight to the store, since the dropdown offers no family that is not installed.
  f.change([](settings::AppSettings& s) { s.terminal_font.family = "No Such Mono"; });
  family = select_in(f.row(kTerminal, "settings.terminal.family"));
  EXPECT_TRUE(family->currentText().endsWith(" (default)"));

  auto* size = select_in(f.row(kTerminal, "settings.terminal.size"));
  // From 10 to 28 there are 28 - 10 + 1 = 19 sizes, and index 3 is 10 + 3 = 13.
  ASSERT_EQ(size->count(), 19);
  EXPECT_EQ(size->itemText(0), "10");
  EXPECT_EQ(size->itemText(3), "13 (default)");
}

TEST(TerminalPage, LineHeightShowsItsShortestDecimalAndCursorStyleResetsToBlock) {
  PageFixture f;
  auto* line = f.row(kTerminal, "settings.terminal.line_height");
  ASSERT_NE(line, nullptr);
  auto* number = line->findChild<QAbstractSpinBox*>();
  ASSERT_NE(number, nullptr);
  // Both decimals have to show, although the field is built with 0.1 as its step.
  EXPECT_EQ(number->text(), "1.54");

  auto* cursor = ui::find_element<shared::SegmentedControl>(f.page(kTerminal), "terminal-cursor-style");
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->selected(), 0);
  // Each choice shows the cursor's shape beside its label: a block is as tall as a bar and
  // as wide as an underline.
  const auto inked = [&](int i) {
    const QImage image = cursor->option_button(i)->icon().pixmap(cursor->option_button(i)->iconSize()).toImage();
    // The bounds start inside out, so the first inked pixel sets all four of them.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, y)) > 0) {
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    // Both bounds are inclusive, hence the 1: ink in columns 2 to 9 is 8 wide.
    return QSize(right - left + 1, bottom - top + 1);
  };
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(cursor->option_button(i)->icon().isNull()) << i;
  EXPECT_EQ(inked(0).height(), inked(2).height());
  EXPECT_EQ(inked(0).width(), inked(1).width());
  // The shapes are 0.75 and 0.125 rem high, a ratio of 6, and 0.5 and 0.125 rem wide, a ratio of
  // 4. Asking for more than 3 and 2 leaves room for rounding to whole pixels.
  EXPECT_GT(inked(0).height(), inked(1).height() * 3);
  EXPECT_GT(inked(0).width(), inked(2).width() * 2);
  QTest::mouseClick(cursor->option_button(2), Qt::LeftButton);
  EXPECT_EQ(f.now()->terminal_interaction.cursor_style, settings::CursorStyle::Beam);
  auto* reset = ui::find_element<QWidget>(f.row(kTerminal, "settings.interaction.cursor_style"), "setting-reset");
  // Asks whether the button would show within the panel, which does not need the panel itself to
  // be on screen.
  ASSERT_TRUE(reset->isVisibleTo(f.panel));
  QTest::mouseClick(static_cast<QAbstractButton*>(reset), Qt::LeftButton);
  EXPECT_EQ(f.now()->terminal_interaction.cursor_style, settings::CursorStyle::Block);
  cursor = ui::find_element<shared::SegmentedControl>(f.page(kTerminal), "terminal-cursor-style");
  EXPECT_EQ(cursor->selected(), 0);
}

// Looks the tile up on every call. A move draws the whole editor again, so a pointer from before
// it leads to a tile that has left the page.
QWidget* tile(PageFixture& f, const char* tool) {
  return ui::find_element<QWidget>(f.page(kTerminal), std::string("sidebar-tool-") + tool);
}

QWidget* tool_row(PageFixture& f, const char* id) {
  return ui::find_element<QWidget>(f.page(kTerminal), id);
}

// The parts share one store and build on each other: clicks first, then the space key, then drops,
// and at last a reset that must undo them all.
TEST(TerminalPage, TilesMoveByClickWithinTwoPixelsBySpaceAndByDropOnTheOtherRow) {
  PageFixture f;
  // A press and release 2 px apart is a click; 3 px apart is not.
  struct Case {
    const char* tool;
    int moved;
    bool toggles;
  };
  // The order matters. Kubernetes starts hidden, must stay so after 3 px and is shown after 2 px;
  // snippets starts shown and is hidden by the same click.
  for (const Case& c : {Case{"kubernetes", 3, false}, Case{"kubernetes", 2, true}, Case{"snippets", 2, true}}) {
    QWidget* t = tile(f, c.tool);
    ASSERT_NE(t, nullptr) << c.tool;
    const bool shown_before = tool_row(f, "sidebar-tools-shown")->isAncestorOf(t);
    const QPoint at = t->rect().center();
    QTest::mousePress(t, Qt::LeftButton, {}, at);
    // The move is built by hand so that it carries the held left button and exactly the distance
    // of the case.
    QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(c.moved, 0)),
                     t->mapToGlobal(QPointF(at + QPoint(c.moved, 0))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(t, &move);
    QTest::mouseRelease(t, Qt::LeftButton, {}, at + QPoint(c.moved, 0));
    // The tile is searched for again here, since a toggle has replaced the one in t.
    const bool shown_after = tool_row(f, "sidebar-tools-shown")->isAncestorOf(tile(f, c.tool));
    EXPECT_EQ(shown_after != shown_before, c.toggles) << c.tool << " moved " << c.moved;
  }
  // Only the tools that were moved have an entry. Kubernetes has one although it was also tried
  // with a move that did not count.
  EXPECT_EQ(f.now()->sidebar_tools, (settings::SidebarTools{{"kubernetes", true}, {"snippets", false}}));

  // Space on a focused tile; the focus stays on the tile in its new row.
  QWidget* gpu = tile(f, "gpu");
  gpu->setFocus();
  QTest::keyClick(gpu, Qt::Key_Space);
  EXPECT_TRUE(f.now()->sidebar_tools.at("gpu"));
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  // Compared by name and not by pointer: the focused tile is a new widget, and gpu still points to
  // the old one.
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "sidebar-tool-gpu");

  // A drop on the tile's own row changes nothing; on the other row it moves the tool.
  auto drop = [&](const char* row_id, bool from_shown, settings::SidebarTool tool) {
    QWidget* row = tool_row(f, row_id);
    // The events only borrow the data, so it has to live until both have been delivered.
    std::unique_ptr<QMimeData> mime(shared::private_mime_data(kDraggedToolName, encode_dragged_tool(from_shown, tool)));
    QDragEnterEvent enter(row->rect().center(), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(row, &enter);
    // The drop is sent even when the row refused the drag on entering, so the check of the store
    // also covers a drop that arrives regardless.
    QDropEvent dropped(QPointF(row->rect().center()), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(row, &dropped);
    return enter.isAccepted();
  };
  // Docker starts in the shown row. Dropping it there must be refused and must not even leave an
  // entry with its present state.
  EXPECT_FALSE(drop("sidebar-tools-shown", true, settings::SidebarTool::Docker));
  EXPECT_FALSE(f.now()->sidebar_tools.contains("docker"));
  EXPECT_TRUE(drop("sidebar-tools-hidden", true, settings::SidebarTool::Docker));
  EXPECT_FALSE(f.now()->sidebar_tools.at("docker"));

  auto* reset = ui::find_element<QAbstractButton>(f.page(kTerminal), "sidebar-tools-reset");
  ASSERT_TRUE(reset->isEnabled());
  QTest::mouseClick(reset, Qt::LeftButton);
  // An empty map is the default state: reset removes the entries and does not write the defaults
  // out.
  EXPECT_TRUE(f.now()->sidebar_tools.empty());
  EXPECT_FALSE(ui::find_element<QAbstractButton>(f.page(kTerminal), "sidebar-tools-reset")->isEnabled());
}

// Each tile shows its tool's whole name where it has room: the names of the default tools
// all fit a tile.
TEST(TerminalPage, TilesShowTheirWholeNames) {
  i18n::set_locale("en");
  PageFixture f;
  // Lets pending layout work run, because how much of a name an eliding label shows depends on its
  // final width.
  QApplication::processEvents();
  for (const char* tool : {"kubernetes", "assistant", "processes", "gpu", "connections", "snippets"}) {
    QWidget* t = tile(f, tool);
    ASSERT_NE(t, nullptr) << tool;
    auto* label = t->findChild<QLabel*>();
    ASSERT_NE(label, nullptr) << tool;
    // An eliding label draws its cut text; a plain one its text.
    const auto* elided = dynamic_cast<const shared::ElidedLabel*>(label);
    const QString drawn = elided ? elided->shown_text() : label->text();
    // The accessible name is the yardstick for the whole name, so a text cut by even one letter
    // differs from it.
    EXPECT_EQ(drawn, t->accessibleName()) << tool;
  }
}

TEST(TerminalPage, SearchingAToolNameFindsTheSidebarToolsRow) {
  PageFixture f;
  // The word is the name of a single tool and reaches the row through the names that
  // sidebar_tools_keywords adds.
  testing::search_field(testing::view(*f.panel))->setText("Kubernetes");
  auto* results = ui::find_element<QWidget>(f.panel, "settings-search-results");
  bool found = false;
  // The row is recognised by its key and not by its title, so the test does not depend on the
  // language.
  for (auto* row : results->findChildren<QWidget*>("setting-row"))
    found |= row->property("settingKey").toString() == "sidebar-tools";
  EXPECT_TRUE(found);
}

TEST(TerminalPage, ShellMenuOffersTheInstalledShellsAndAChosenPathComesBackAsOneWord) {
  i18n::set_locale("en");
  PageFixture f;
  auto* editor = ui::find_element<LocalShellEditor>(f.page(kTerminal), "local-shell-editor");
  ASSERT_NE(editor, nullptr);
  // The list of shells is filled after the editor is made. It has no value until then, which is
  // different from a list that came back empty.
  ASSERT_TRUE(QTest::qWaitFor([&] { return testing::choices(*editor).has_value(); }, 10000));
  // Whatever /etc/shells holds on this machine, each shell is in the menu once.
  const auto shells = terminal::local_shell_choices();
  EXPECT_EQ(testing::choices(*editor)->installed, shells);
  EXPECT_EQ(testing::input(*editor)->placeholderText(),
            QString::fromStdString("Automatic (" + terminal::default_local_shell_name() + ")"));
  // At the input's end, inside it, a button says what it offers and opens the menu; typed text
  // stops short of it.
  auto* open = ui::find_element<shared::Button>(testing::input(*editor), "local-shell-menu");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->text(), "Installed shells");
  // The button has no usable geometry before it is laid out and shown, and the position checks
  // below need it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return open->isVisible() && open->width() > 0; }, 5000));
  const QRect at(open->mapTo(testing::input(*editor), QPoint(0, 0)), open->size());
  EXPECT_TRUE(testing::input(*editor)->rect().contains(at));
  // The right edge of a QRect is its last column. In an input 200 wide, a button ending at column
  // 197 leaves 199 - 197 = 2 px, which may be at most a quarter rem.
  EXPECT_LE(testing::input(*editor)->width() - 1 - at.right(), shared::kit_style().px(0.25));
  EXPECT_GE(testing::input(*editor)->textMargins().right(), at.width());
  QTest::mouseClick(open, Qt::LeftButton);
  auto* menu = ui::find_element<shared::Menu>(editor, "local-shell-choices");
  ASSERT_NE(menu, nullptr);
  QStringList entries;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) entries << a->text();
  // One more than the shells, for the automatic choice at the top.
  ASSERT_EQ(entries.size(), qsizetype(shells.size() + 1));
  EXPECT_EQ(entries[0], editor->automatic_label());
  // The automatic choice, one line, then the shells.
  QString shape;
  for (QAction* a : menu->actions()) shape += a->isSeparator() ? '|' : 'x';
  // Three shells give "x|xxx". With none the separator is left out too, and the shape is a lone
  // "x".
  EXPECT_EQ(shape, "x" + QString(shells.empty() ? "" : "|") + QString(qsizetype(shells.size()), 'x'));
  // Nothing is stored in a new fixture, so the automatic choice is the one in force.
  EXPECT_TRUE(menu->actions()[0]->isChecked());
  // Choosing bash stores it and checks it next time.
  for (QAction* a : menu->actions())
    if (a->text().endsWith("/bash")) a->trigger();
  menu->close();
  // Needs a shell in the menu whose path ends in /bash. If there are two, both were triggered and
  // the later one stays stored; the next check holds for either.
  ASSERT_TRUE(f.now()->local_terminal.shell.has_value());
  EXPECT_EQ(testing::input(*editor)->text().toStdString(), *f.now()->local_terminal.shell);

  // A chosen file's path, quoted, splits back into the path itself.
  for (const char* path : {"/opt/My Tools/it's \"b\"ash", "/usr/bin/$HOME`x`\\y", "/bin/bash"}) {
    // The paths hold spaces, both kinds of quotes, a dollar sign, backticks and a backslash, which
    // a shell command would otherwise split or interpret. The plain path shows that ordinary ones
    // survive as well.
    const std::string line = program_path_command(QString::fromUtf8(path));
    auto words = terminal::split_shell_command(line);
    ASSERT_TRUE(words) << line;
    EXPECT_EQ(*words, std::vector<std::string>{path}) << line;
  }

  auto* reset = ui::find_element<QAbstractButton>(f.row(kTerminal, "settings.local_terminal.shell"), "setting-reset");
  ASSERT_TRUE(reset->isVisibleTo(f.panel));
  QTest::mouseClick(reset, Qt::LeftButton);
  EXPECT_EQ(f.now()->local_terminal.shell, std::nullopt);
  // Shows that the reset reached the editor's input and not the stored setting alone.
  EXPECT_EQ(testing::input(*editor)->text(), "");
}

// A copy of bash in "My Tools" named it's "b"ash, set as the shell the way the file
// chooser sets it, starts in a real pty and answers.
TEST(TerminalPage, ChosenShellWithQuotesAndSpacesStartsInThePty) {
  i18n::set_locale("en");
  PageFixture f;
  const auto bash = terminal::find_program("bash");
  ASSERT_TRUE(bash);
  const std::filesystem::path tools = f.dir.path() / "My Tools";
  std::filesystem::create_directories(tools);
  const std::filesystem::path copy = tools / "it's \"b\"ash";
  // The copy is needed to have a real, runnable shell under a name with such characters.
  std::filesystem::copy_file(*bash, copy);
  auto* editor = ui::find_element<LocalShellEditor>(f.page(kTerminal), "local-shell-editor");
  editor->set_shell(program_path_command(QString::fromStdString(copy.string())));
  const auto stored = f.now()->local_terminal.shell;
  ASSERT_TRUE(stored);
  using namespace std::chrono_literals;
  // The stored value is a command line and not a bare path, so options can be appended as further
  // words. These two keep the user's startup files from changing what the shell prints.
  terminal::TerminalEngine engine(std::make_shared<terminal::LocalShellFactory>(
      terminal::LocalShellLaunch{*stored + " --norc --noprofile", std::nullopt, std::nullopt}));
  // Input is sent only once the shell runs; the engine has to be pumped for its state to move on.
  ASSERT_TRUE(terminal::testing::pump_until(
      engine, [&] { return engine.lifecycle().state == terminal::LifecycleState::Running; }));
  // The typed line holds r%sn and u apart, so its echo on the screen does not contain "run"; that
  // appears only when the shell executes it. "$0" gives the name the shell was started under, and
  // the carriage return stands for Enter.
  engine.write_input("printf 'r%sn\\n' u; echo \"$0\"\r");
  EXPECT_TRUE(terminal::testing::pump_until(engine, [&] {
    // The output can arrive in pieces, so the whole text is searched again on every round until
    // both parts are there.
    const std::string text = terminal::testing::all_text(engine);
    return text.find("run") != std::string::npos && text.find("b\"ash") != std::string::npos;
  })) << terminal::testing::all_text(engine);
  // Closing is only begun here. The wait that follows makes sure the session's threads have ended
  // before the engine and the fixture's directory go away.
  engine.begin_closing();
  EXPECT_TRUE(terminal::testing::wait_session_threads(engine, 10s));
}

}  // namespace
}  // namespace korvane::settings_panel
