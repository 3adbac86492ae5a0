// The terminal view over a real local shell on the offscreen platform.
#include "terminal/qt/terminal_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMargins>
#include <QHelpEvent>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QVBoxLayout>
#include <cstdlib>
#include <cmath>
#include <set>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

#include "base/read_rest.h"
#include "i18n/i18n.h"
#include "settings/app_values.h"
#include "settings/terminal_themes.h"
#include "shared/dialog.h"
#include "shared/testing/widget_testing.h"
#include "terminal/local_pty.h"
#include "terminal/qt/find_bar.h"
#include "terminal/qt/font_preview.h"
#include "terminal/qt/scroll_handle.h"
#include "terminal/qt/testing/background_picture_reads.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "terminal/qt/testing/terminal_view_watch.h"
#include "terminal/qt/testing/font_preview_watch.h"

namespace korvane::terminal {
namespace {

using namespace std::chrono_literals;

std::string row_text(const VisibleContent& c, std::uint32_t row) {
  std::string out;
  for (std::uint32_t col = 0; col < c.columns; ++col) {
    const auto& cell = c.at(row, col);
    if (cell.flags & vt::flags::kSpacers) continue;
    out += cell.text.empty() ? " " : cell.text;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string content_text(const VisibleContent& c) {
  std::string out;
  for (std::uint32_t r = 0; r < c.rows; ++r) out += row_text(c, r) + "\n";
  return out;
}

std::string screen_text(TerminalView& view) {
  return content_text(view.engine().visible_content());
}

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

std::shared_ptr<TransportFactory> shell() {
  // A plain shell with a short prompt, so the screen holds only what a test writes.
  ::setenv("PS1", "$ ", 1);
  ::setenv("ENV", "", 1);
  return std::make_shared<LocalShellFactory>(LocalShellLaunch{std::string("/bin/sh"), std::nullopt, std::nullopt});
}

struct Fixture : ::testing::Test {
  void SetUp() override { i18n::set_locale("en"); }
  std::unique_ptr<TerminalView> make(TerminalViewOptions options = {}) {
    auto view = std::make_unique<TerminalView>(shell(), std::move(options), nullptr);
    view->resize(900, 500);
    view->show();
    view->activateWindow();
    view->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->engine().lifecycle().state == LifecycleState::Running; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen_text(*view).find('$') != std::string::npos; }, 10000));
    return view;
  }
  bool wait_text(TerminalView& view, const std::string& part, int times = 1) {
    return QTest::qWaitFor([&] { return count_of(screen_text(view), part) >= times; }, 10000);
  }
  // Whether the view has painted `part`: the window holds, and clicks are placed by, what it
  // last painted, which may trail the screen.
  bool wait_painted(TerminalView& view, const std::string& part) {
    return QTest::qWaitFor([&] { return content_text(testing::content(view)).find(part) != std::string::npos; }, 10000);
  }
  // Runs a command line as typed keys.
  void type_line(TerminalView& view, const QString& line) {
    QTest::keyClicks(&view, line);
    QTest::keyClick(&view, Qt::Key_Return);
  }
  QPoint cell_center(TerminalView& view, int column, int row) {
    const auto& m = testing::metrics(view);
    QPointF o = view.grid_origin();
    return QPoint(int(o.x() + (column + 0.5) * m.cell_width), int(o.y() + (row + 0.5) * m.line_height));
  }
  std::optional<std::pair<int, int>> find_cell(TerminalView& view, const std::string& text) {
    auto c = view.engine().visible_content();
    for (std::uint32_t r = 0; r < c.rows; ++r) {
      auto pos = row_text(c, r).find(text);
      if (pos != std::string::npos) return std::pair(int(pos), int(r));
    }
    return std::nullopt;
  }
};

TEST_F(Fixture, TypingIsEchoedAndTheSizeFollowsTheWidget) {
  auto view = make();
  // The size the view was drawn at reaches the shell once the frame is out.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->terminal_size().columns > 80u; }, 10000));
  type_line(*view, "stty size");
  EXPECT_TRUE(wait_text(
      *view, std::to_string(view->terminal_size().rows) + " " + std::to_string(view->terminal_size().columns)));
  type_line(*view, "echo typed-$((6*7))");
  EXPECT_TRUE(wait_text(*view, "typed-42"));
  // Control keys reach the program: Ctrl+U clears what is typed.
  QTest::keyClicks(view.get(), "echo gone");
  QTest::keyClick(view.get(), Qt::Key_U, Qt::ControlModifier);
  type_line(*view, "echo kept");
  EXPECT_TRUE(wait_text(*view, "kept", 2));
  EXPECT_EQ(count_of(screen_text(*view), "gone"), 0);
}

// An idle window wakes only for the blink of the one cursor the user looks at: a view out of
// sight may keep the keyboard (nothing else takes it) and must stop blinking all the same.
TEST_F(Fixture, OnlyTheShownFocusedViewBlinks) {
  settings::AppContext context;  // the settings' defaults: the cursor blinks
  const auto focus = [](QWidget* widget) {
    widget->setFocus();
    return QTest::qWaitFor([widget] { return widget->hasFocus(); }, 10000);
  };
  struct Case {
    const char* name;
    bool other_input;  // a line edit beside the stack that could take the keyboard
    void (*hide)(QStackedWidget&, TerminalView&, QWidget& blank);
    void (*show)(QStackedWidget&, TerminalView&);
  };
  const Case cases[] = {
      {"the tab switched away", true, [](QStackedWidget& s, TerminalView&, QWidget& b) { s.setCurrentWidget(&b); },
       [](QStackedWidget& s, TerminalView& v) { s.setCurrentWidget(&v); }},
      {"the view hidden with nothing else to focus", false,
       [](QStackedWidget&, TerminalView& v, QWidget&) { v.hide(); },
       [](QStackedWidget&, TerminalView& v) { v.show(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* stack = new QStackedWidget;
    auto* blank = new QWidget;
    auto* view = new TerminalView(shell(), {}, &context);
    stack->addWidget(view);
    stack->addWidget(blank);
    layout->addWidget(stack);
    QLineEdit* other = c.other_input ? new QLineEdit : nullptr;
    if (other) layout->addWidget(other);
    window.resize(900, 500);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->engine().lifecycle().state == LifecycleState::Running; }, 10000));
    ASSERT_TRUE(focus(view));
    EXPECT_TRUE(testing::cursor_blinks(*view));

    c.hide(*stack, *view, *blank);
    ASSERT_FALSE(view->isVisible());
    EXPECT_FALSE(testing::cursor_blinks(*view)) << "a view out of sight blinks";
    c.show(*stack, *view);
    ASSERT_TRUE(focus(view));
    EXPECT_TRUE(testing::cursor_blinks(*view)) << "the view shown again does not blink";

    if (other) {
      ASSERT_TRUE(focus(other));
      EXPECT_FALSE(testing::cursor_blinks(*view)) << "a view without the keyboard blinks";
    }
  }
}

TEST_F(Fixture, DoubleAndTripleClickSelectAndCopy) {
  auto view = make();
  type_line(*view, "echo alpha-beta gamma");
  ASSERT_TRUE(wait_text(*view, "alpha-beta gamma", 2));
  ASSERT_TRUE(wait_text(*view, "\nalpha-beta gamma\n$")) << "the prompt is back: nothing more comes";
  view->repaint();
  auto at = find_cell(*view, "gamma");
  // The command line holds it too; take the output row below it.
  auto c = view->engine().visible_content();
  int out_row = -1;
  for (std::uint32_t r = 0; r < c.rows; ++r)
    if (row_text(c, r) == "alpha-beta gamma") out_row = int(r);
  ASSERT_GE(out_row, 0);
  ASSERT_TRUE(at);
  QPoint word = cell_center(*view, 1, out_row);
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, word);
  QTest::mouseDClick(view.get(), Qt::LeftButton, {}, word);
  ASSERT_TRUE(view->copy_selection());
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "alpha-beta");
  // A third press in quick succession takes the whole line.
  QTest::mousePress(view.get(), Qt::LeftButton, {}, word);
  QTest::mouseRelease(view.get(), Qt::LeftButton, {}, word);
  ASSERT_TRUE(view->copy_selection());
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "alpha-beta gamma\n");
}

TEST_F(Fixture, FindStepsThroughMatchesBothWays) {
  auto view = make();
  type_line(*view, "for i in 1 2 3; do echo needle$i; done");
  ASSERT_TRUE(wait_text(*view, "needle3"));
  view->open_find_bar();
  auto* bar = view->find_bar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->objectName(), "terminal-find-bar");
  QTest::keyClicks(bar->input(), "needle");
  // The debounced search runs once typing pauses.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return view->engine().find_state() && view->engine().find_state()->match_count == 4; }, 3000));
  auto* count = ui::find_element<QWidget>(bar, "terminal-find-count");
  ASSERT_NE(count, nullptr);
  view->step_find_match(false);
  auto first = view->engine().find_state()->current_index;
  ASSERT_TRUE(first);
  view->step_find_match(false);
  auto second = view->engine().find_state()->current_index;
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);
  view->step_find_match(true);
  EXPECT_EQ(view->engine().find_state()->current_index, first);
  EXPECT_EQ(find_count_text(std::nullopt, 0).toStdString(), "No results");
  EXPECT_EQ(find_count_text(2, 17).toStdString(), "3/17");
  EXPECT_EQ(find_count_text(std::nullopt, 5).toStdString(), "5 matches");
  view->close_find_bar();
  EXPECT_EQ(view->find_bar(), nullptr);
  EXPECT_FALSE(view->engine().find_state().has_value());
}

// The row of the visible line that begins with `start`; -1 when none does.
int row_starting(TerminalView& view, const std::string& start) {
  auto c = view.engine().visible_content();
  int found = -1;
  for (std::uint32_t r = 0; r < c.rows; ++r)
    if (row_text(c, r).rfind(start, 0) == 0) found = int(r);
  return found;
}

// The tooltip on the screen; null when none shows.
QWidget* shown_tooltip() {
  QWidget* tip = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->inherits("QTipLabel") && top->isVisible()) tip = top;
  return tip;
}

// Rests the pointer on `on_link`, come from `from` (a move to where the pointer already is
// tells the view nothing), as the toolkit asks for a tip there; the tip shown, or null.
QWidget* rest_on(TerminalView& view, const QPoint& on_link, std::optional<QPoint> from = std::nullopt) {
  if (from) QTest::mouseMove(&view, *from);
  QTest::mouseMove(&view, on_link);
  QHelpEvent help(QEvent::ToolTip, on_link, view.mapToGlobal(on_link));
  QApplication::sendEvent(&view, &help);
  return shown_tooltip();
}

// The pixel rows of `drawn` that hold the colour.
std::set<int> rows_in(const QImage& drawn, const QColor& colour) {
  std::set<int> rows;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) {
      const QColor p = drawn.pixelColor(x, y);
      if (std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) + std::abs(p.blue() - colour.blue()) <
          12)
        rows.insert(y);
    }
  return rows;
}

TEST_F(Fixture, CtrlClickOpensAWebLinkThroughTheOpener) {
  auto view = make();
  std::vector<std::string> opened;
  view->open_link = [&](const std::string& url) { opened.push_back(url); };
  type_line(*view, "echo see https://example.test/a?b=1.");
  ASSERT_TRUE(wait_text(*view, "https://example.test", 2));
  ASSERT_TRUE(wait_text(*view, "b=1.\n$")) << "the prompt is back: nothing more comes";
  const int out_row = row_starting(*view, "see https");
  ASSERT_GE(out_row, 0);
  view->repaint();
  // Resting on the link shows it, and below it how to open it in the theme's quieter colour.
  const QPoint on_link = cell_center(*view, 6, out_row);
  QWidget* tip = rest_on(*view, on_link);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText().toStdString(),
            "https://example.test/a?b=1\nCtrl-click to open");
  const QImage drawn = tip->grab().toImage();
  const std::set<int> hint_rows = rows_in(drawn, shared::kit_style().color("muted.foreground"));
  const std::set<int> link_rows = rows_in(drawn, shared::kit_style().color("popover.foreground"));
  ASSERT_FALSE(hint_rows.empty()) << "no line in the quieter colour";
  ASSERT_FALSE(link_rows.empty());
  EXPECT_GT(*hint_rows.begin(), *link_rows.begin()) << "the hint stands below the address";
  QToolTip::hideText();
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, cell_center(*view, 6, out_row));
  EXPECT_TRUE(opened.empty());  // a plain click selects
  QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ControlModifier, cell_center(*view, 6, out_row));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://example.test/a?b=1");
}

// The hint under a link's address is drawn on one line in each language, the Japanese and
// Chinese ones among them, whose words have no spaces to break at.
TEST_F(Fixture, TheLinkHintStaysOnOneLineInEachLanguage) {
  for (const char* locale : {"en", "ja", "zh-CN"}) {
    SCOPED_TRACE(locale);
    i18n::set_locale(locale);
    auto view = make();
    view->open_link = [](const std::string&) {};
    type_line(*view, "echo see https://example.test/a?b=1.");
    ASSERT_TRUE(wait_text(*view, "https://example.test", 2));
    ASSERT_TRUE(wait_text(*view, "b=1.\n$"));
    const int out_row = row_starting(*view, "see https");
    ASSERT_GE(out_row, 0);
    view->repaint();
    const QPoint on_link = cell_center(*view, 6, out_row);
    // From off the link: a move to where the pointer already is tells the view nothing.
    QWidget* tip = rest_on(*view, on_link, cell_center(*view, 0, out_row));
    ASSERT_NE(tip, nullptr);
    const std::set<int> hint_rows = rows_in(tip->grab().toImage(), shared::kit_style().color("muted.foreground"));
    ASSERT_FALSE(hint_rows.empty()) << "no hint drawn";
    const int first = *hint_rows.begin();
    const int last = *hint_rows.rbegin();
    EXPECT_LE(last - first + 1, tip->fontMetrics().lineSpacing() * tip->devicePixelRatio())
        << "the hint is drawn over " << last - first + 1 << " px, lines of " << tip->fontMetrics().lineSpacing();
    // Gone before the next language's tip, which would otherwise take this one's place.
    QToolTip::hideText();
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::text().isEmpty() && !QToolTip::isVisible(); }, 20000));
  }
  i18n::set_locale("en");
}

// The tip of an address that fits the window keeps it on one line, whole, with the hint on
// the line below: the tip is not folded into a box of its own choosing.
TEST_F(Fixture, AShortLinksTipKeepsTheAddressOnOneLine) {
  auto view = make();
  view->resize(640, 400);
  view->move(60, 40);
  view->open_link = [](const std::string&) {};
  const std::string url = "https://example.com/some/long/path";
  type_line(*view, QString::fromStdString("echo " + url));
  ASSERT_TRUE(wait_text(*view, url, 2));
  ASSERT_TRUE(wait_text(*view, "path\n$"));
  const int out_row = row_starting(*view, "https://example.com/");
  ASSERT_GE(out_row, 0);
  view->repaint();
  const QPoint on_link = cell_center(*view, 4, out_row);
  QWidget* tip = rest_on(*view, on_link, cell_center(*view, 0, out_row + 1));
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText().toStdString(),
            url + "\nCtrl-click to open");
  const QImage drawn = tip->grab().toImage();
  const std::set<int> link_rows = rows_in(drawn, shared::kit_style().color("popover.foreground"));
  const std::set<int> hint_rows = rows_in(drawn, shared::kit_style().color("muted.foreground"));
  ASSERT_FALSE(link_rows.empty());
  ASSERT_FALSE(hint_rows.empty());
  const double line = tip->fontMetrics().lineSpacing() * tip->devicePixelRatio();
  EXPECT_LE(*link_rows.rbegin() - *link_rows.begin() + 1, line)
      << "the address is drawn over " << *link_rows.rbegin() - *link_rows.begin() + 1 << " px, lines of " << line;
  EXPECT_GT(*hint_rows.begin(), *link_rows.rbegin()) << "the hint stands below the address";
  EXPECT_LE(*hint_rows.rbegin() - *hint_rows.begin() + 1, line) << "the hint on one line";
  const QRect inside = QRect(view->mapToGlobal(QPoint(0, 0)), view->size()).marginsRemoved(QMargins(8, 8, 8, 8));
  EXPECT_TRUE(inside.contains(tip->frameGeometry()));
  QToolTip::hideText();
  ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::text().isEmpty() && !QToolTip::isVisible(); }, 20000));
}

// A link's tip leaves the link's lines (an address wraps over several) and the line under
// them readable: below them where the window has room, above the link at the window's
// bottom, inside the window.
TEST_F(Fixture, ALinksTipLeavesItsLineAndTheNextOneReadable) {
  const struct {
    const char* what;
    bool long_link;
    bool low;
    int rows = 1;  // that the link takes
  } cases[] = {{"a short link at the top", false, false},
               {"a long link at the top", true, false},
               {"a long link at the bottom", true, true},
               {"a short link at the bottom", false, true},
               {"a link over three lines at the top", true, false, 3},
               {"a link over three lines at the bottom", true, true, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto view = make();
    view->resize(640, 400);
    view->move(60, 40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->engine().visible_content().columns < 90; }, 20000));
    view->open_link = [](const std::string&) {};
    const int columns = int(view->engine().visible_content().columns);
    const std::string url = c.long_link ? "https://example.test/" + std::string(std::size_t(columns * c.rows - 22), 'W')
                                        : std::string("https://example.test/a");
    type_line(*view, QString::fromStdString((c.low ? "seq 1 60; echo " : "echo ") + url));
    ASSERT_TRUE(wait_text(*view, url.substr(0, 22), c.low ? 1 : 2)) << "the command line scrolls away";
    ASSERT_TRUE(wait_text(*view, url.substr(url.size() - 2) + "\n$"));
    const int out_row = row_starting(*view, "https://example.test/");
    ASSERT_GE(out_row, 0);
    view->repaint();
    const QPoint on_link = cell_center(*view, 10, out_row);
    QWidget* tip = rest_on(*view, on_link, cell_center(*view, 0, out_row + c.rows));
    ASSERT_NE(tip, nullptr);
    const QRect shown = tip->frameGeometry();
    const auto& m = testing::metrics(*view);
    const double top = view->grid_origin().y() + out_row * m.line_height;
    const QRect lines(view->mapToGlobal(QPoint(0, int(std::floor(top)))),
                      QSize(view->width(), int(std::ceil((c.rows + 1) * m.line_height))));
    EXPECT_FALSE(shown.intersects(lines)) << "the tip at " << shown.y() << "+" << shown.height()
                                          << " over the lines at " << lines.y() << "+" << lines.height();
    EXPECT_EQ(shown.bottom() < lines.top(), c.low) << "above the link only where the room below is short";
    const QRect window(view->mapToGlobal(QPoint(0, 0)), view->size());
    EXPECT_TRUE(window.marginsRemoved(QMargins(8, 8, 8, 8)).contains(shown));
    QToolTip::hideText();
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::text().isEmpty() && !QToolTip::isVisible(); }, 20000));
  }
}

// The tip of an address wider than the window stays inside it, 8 px from its edges and below
// the line under the link: the address breaks over lines, whole and unchanged, the hint
// below it on a line of its own.
TEST_F(Fixture, ALongLinksTipStaysInsideTheWindow) {
  auto view = make();
  view->resize(640, 400);
  view->move(60, 40);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->engine().visible_content().columns < 90; }, 20000));
  view->open_link = [](const std::string&) {};
  // Capitals are wide in the tip's font and as wide as any letter in the grid's: the address
  // fits one row of the grid and not the window's width in the tip.
  const int columns = int(view->engine().visible_content().columns);
  const std::string url = "https://example.test/" + std::string(std::size_t(columns - 22), 'W');
  type_line(*view, QString::fromStdString("echo " + url));
  ASSERT_TRUE(wait_text(*view, url.substr(0, 30), 2));
  ASSERT_TRUE(wait_text(*view, "WW\n$"));
  const int out_row = row_starting(*view, "https://example.test/");
  ASSERT_GE(out_row, 0);
  view->repaint();
  const QPoint on_link = cell_center(*view, columns / 2, out_row);
  QWidget* tip = rest_on(*view, on_link, cell_center(*view, 0, out_row + 1));
  ASSERT_NE(tip, nullptr);
  const QRect window(view->mapToGlobal(QPoint(0, 0)), view->size());
  ASSERT_GT(tip->fontMetrics().horizontalAdvance(QString::fromStdString(url)), window.width())
      << "the address is wider than the window in the tip's font";
  EXPECT_EQ(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText().toStdString(),
            url + "\nCtrl-click to open");
  const QRect inside = window.marginsRemoved(QMargins(8, 8, 8, 8));
  const QRect shown = tip->frameGeometry();
  EXPECT_TRUE(inside.contains(shown)) << "the tip at " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                      << shown.height() << " in " << window.x() << "," << window.y() << " "
                                      << window.width() << "x" << window.height();
  const auto& metrics = testing::metrics(*view);
  const int next_line_bottom =
      view->mapToGlobal(QPoint(0, int(std::ceil(view->grid_origin().y() + (out_row + 2) * metrics.line_height)))).y();
  EXPECT_GE(shown.y(), next_line_bottom) << "the line under the link stays readable";
  EXPECT_LE(shown.y(), next_line_bottom + 8);
  const QImage drawn = tip->grab().toImage();
  const std::set<int> link_rows = rows_in(drawn, shared::kit_style().color("popover.foreground"));
  const std::set<int> hint_rows = rows_in(drawn, shared::kit_style().color("muted.foreground"));
  ASSERT_FALSE(link_rows.empty());
  ASSERT_FALSE(hint_rows.empty());
  const double line = tip->fontMetrics().lineSpacing() * tip->devicePixelRatio();
  EXPECT_GT(*link_rows.rbegin() - *link_rows.begin() + 1, line) << "the address breaks over lines";
  EXPECT_GT(*hint_rows.begin(), *link_rows.rbegin()) << "the hint stands below the whole address";
  EXPECT_LE(*hint_rows.rbegin() - *hint_rows.begin() + 1, line) << "the hint on one line";
  EXPECT_LT(*hint_rows.rbegin(), drawn.height() - 1) << "nothing cut at the bottom";
  QToolTip::hideText();
  ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::text().isEmpty() && !QToolTip::isVisible(); }, 20000));
}

// A program in the pty that turns the given modes on, reads what arrives and prints it.
// READY is written in two pieces: the echoed command line must not show it, or the wait
// ends before the program has set its modes, and on a loaded machine the input then
// reaches the shell instead.
void run_reader(Fixture& f, TerminalView& view, const std::string& modes, int bytes) {
  std::string script = "import os,sys,tty;tty.setraw(0);os.write(1,b'" + modes +
                       "REA' b'DY');d=b'';\n"
                       "while len(d)<" +
                       std::to_string(bytes) +
                       ":d+=os.read(0,64)\n"
                       "os.write(1,b'\\r\\nGOT:'+repr(d).encode()+b'\\r\\n')";
  ASSERT_TRUE(view.send_text_to_terminal("/usr/bin/python3 -c \"" + script + "\"", true, false));
  ASSERT_TRUE(f.wait_text(view, "READY"));
  view.repaint();
  ASSERT_TRUE(f.wait_painted(view, "READY"));
}

TEST_F(Fixture, MouseReportsReachAProgramThatAskedForThem) {
  auto view = make();
  run_reader(*this, *view, "\\x1b[?1000h\\x1b[?1006h", 18);
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, cell_center(*view, 2, 3));
  QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ControlModifier, cell_center(*view, 0, 0));
  EXPECT_TRUE(wait_text(*view, R"(GOT:b'\x1b[<0;3;4M\x1b[<0;3;4m)")) << screen_text(*view);
}

TEST_F(Fixture, KittyKeyboardFlagsChangeWhatKeysSend) {
  auto view = make();
  run_reader(*this, *view, "\\x1b[>1u", 12);
  QTest::keyClick(view.get(), Qt::Key_Escape);
  QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(wait_text(*view, R"(GOT:b'\x1b[27u\x1b[97;5u)")) << screen_text(*view);
}

// What a layout's own keys type, as `cat -v` in bash shows the bytes that arrived: ü from a
// dead key comes as the composed key after a dead key that types nothing; a key Qt has no
// code for is named by its text.
TEST_F(Fixture, KeysOfNonEnglishLayoutsTypeTheirText) {
  struct Key {
    int code;
    Qt::KeyboardModifiers mods;
    QString text;
  };
  const Key keys[] = {
      {Qt::Key_Eacute, {}, QStringLiteral("é")},
      {Qt::Key_ssharp, {}, QStringLiteral("ß")},
      {Qt::Key_Dead_Diaeresis, {}, QString()},
      {Qt::Key_Udiaeresis, {}, QStringLiteral("ü")},
      {Qt::Key_Eacute, Qt::AltModifier, QStringLiteral("é")},
      {Qt::Key_Adiaeresis, Qt::ShiftModifier, QStringLiteral("Ä")},
      {0, {}, QStringLiteral("日")},
  };
  struct Mode {
    const char* set;
    const char* expected;
  };
  const Mode modes[] = {
      {"", "M-CM-)|M-CM-^_|M-CM-<|^[M-CM-)|M-CM-^D|M-fM-^WM-%|"},
      {"\\033[>1u", "M-CM-)|M-CM-^_|M-CM-<|^[[233;3u|M-CM-^D|M-fM-^WM-%|"},
  };
  for (const auto& mode : modes) {
    auto view = make();
    ASSERT_TRUE(view->send_text_to_terminal(
        std::string("bash --norc --noprofile -c \"stty -echo; printf '") + mode.set + "REA''DY\\n'; cat -v\"", true,
        false));
    ASSERT_TRUE(wait_text(*view, "READY"));
    for (const auto& k : keys) {
      QKeyEvent press(QEvent::KeyPress, k.code, k.mods, k.text);
      QApplication::sendEvent(view.get(), &press);
      if (!k.text.isEmpty()) QTest::keyClick(view.get(), '|');
    }
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_TRUE(wait_text(*view, mode.expected)) << mode.set << "\n" << screen_text(*view);
  }
}

TEST_F(Fixture, InputMethodCommitsArriveAndCompositionShows) {
  auto view = make();
  QInputMethodEvent compose(QStringLiteral("にほ"), {});
  QApplication::sendEvent(view.get(), &compose);
  EXPECT_EQ(testing::composition(*view), QStringLiteral("にほ"));
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("echo 日本"));
  QApplication::sendEvent(view.get(), &commit);
  EXPECT_TRUE(testing::composition(*view).isEmpty());
  QTest::keyClick(view.get(), Qt::Key_Return);
  EXPECT_TRUE(wait_text(*view, "日本", 2));
}

// A composition that starts while the view is scrolled back brings it down to the prompt,
// where the composed text goes.
TEST_F(Fixture, AnInputMethodCompositionBringsAScrolledBackViewDown) {
  auto view = make();
  ASSERT_TRUE(view->send_text_to_terminal("seq 1 300", true, false));
  ASSERT_TRUE(wait_text(*view, "300"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return testing::content(*view).history_size > 200; }, 5000));
  testing::scrollbar(*view)->setValue(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return testing::content(*view).display_offset > 0; }, 5000));
  QInputMethodEvent compose(QStringLiteral("に"), {});
  QApplication::sendEvent(view.get(), &compose);
  EXPECT_TRUE(QTest::qWaitFor([&] { return testing::content(*view).display_offset == 0; }, 5000));
}

// Without bracketed paste the lines run one after the other, as typed; nothing asks first.
TEST_F(Fixture, MultiLinePasteIsWrittenAtOnce) {
  auto view = make();
  QApplication::clipboard()->setText("echo one-$((0+1))\necho two-$((1+1))\n");
  view->paste_clipboard();
  EXPECT_TRUE(wait_text(*view, "one-1"));
  EXPECT_TRUE(wait_text(*view, "two-2"));
}

TEST_F(Fixture, TypingInOneTerminalIsRepeatedInAnother) {
  auto a = make();
  auto b = make();
  int relayed = 0;
  a->on_event = [&](const TerminalViewEvent& e) {
    if (auto* input = std::get_if<view_event::Input>(&e)) {
      ++relayed;
      EXPECT_EQ(input->session, a->engine().generation());
      b->write_terminal_input(input->input);
    }
  };
  b->on_event = [&](const TerminalViewEvent& e) { EXPECT_FALSE(std::holds_alternative<view_event::Input>(e)); };
  a->setFocus();
  type_line(*a, "echo both-$((1+1))");
  EXPECT_TRUE(wait_text(*a, "both-2"));
  EXPECT_TRUE(wait_text(*b, "both-2"));
  EXPECT_GT(relayed, 5);
}

// An echo redraws only the cells that changed and the cursor's, and a row's cached picture only
// where its cells changed: what the window holds then is what a whole new paint of the screen
// shows (rows drawn afresh, the view hidden and shown again), but for the cursor's cell, which
// may blink.
TEST_F(Fixture, TheWindowAfterEchoesShowsWhatAWholePaintShows) {
  auto view = make();
  const auto differing_outside_cursor = [&] {
    QPaintDevice* device = view->backingStore()->paintDevice();
    EXPECT_EQ(device->devType(), QInternal::Image);
    const QImage held = static_cast<QImage*>(device)->convertToFormat(QImage::Format_RGB32);
    // A hidden view keeps no pictures of its rows.
    view->hide();
    view->show();
    const QImage whole = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(held.devicePixelRatio(), whole.devicePixelRatio());
    EXPECT_TRUE(held.width() >= whole.width() && held.height() >= whole.height());
    const VisibleContent c = view->engine().visible_content();
    const auto& m = testing::metrics(*view);
    const QPointF o = view->grid_origin();
    const double dpr = whole.devicePixelRatio();
    const QRect blink = QRectF(o.x() + (double(c.cursor_column) - 1) * m.cell_width,
                               o.y() + c.cursor_row.value_or(0) * m.line_height, 3 * m.cell_width, m.line_height)
                            .adjusted(-1, -1, 1, 1)
                            .toAlignedRect();
    int differing = 0;
    for (int y = 0; y < whole.height(); ++y)
      for (int x = 0; x < whole.width(); ++x)
        if (!blink.contains(QPoint(int(x / dpr), int(y / dpr))) && held.pixel(x, y) != whole.pixel(x, y)) ++differing;
    return differing;
  };
  QTest::keyClicks(view.get(), "echo wxyz");
  QTest::keyClick(view.get(), Qt::Key_Backspace);
  QTest::keyClick(view.get(), Qt::Key_Backspace);
  QTest::keyClicks(view.get(), "Q");
  ASSERT_TRUE(wait_text(*view, "echo wxQ"));
  type_line(*view, "");
  ASSERT_TRUE(wait_text(*view, "\nwxQ\n$"));
  QTest::keyClicks(view.get(), "ab");
  ASSERT_TRUE(wait_text(*view, "$ ab"));
  ASSERT_TRUE(wait_painted(*view, "$ ab"));
  EXPECT_EQ(differing_outside_cursor(), 0);
  // Output that rewrites cells amid colours, box lines and half of a wide character.
  QTest::keyClick(view.get(), Qt::Key_U, Qt::ControlModifier);
  type_line(*view,
            "printf 'ab\\033[41mcd\\344\\270\\255\\346\\226\\207ef\\033[0m\\342\\224\\214"
            "\\342\\224\\200\\342\\224\\220 mark'; read x; printf '\\033[A\\r\\033[4CX\\n'");
  ASSERT_TRUE(wait_painted(*view, "abcd中文ef┌─┐ mark"));
  QTest::keyClick(view.get(), Qt::Key_Return);
  ASSERT_TRUE(wait_text(*view, "abcdX 文ef┌─┐ mark\n"));
  ASSERT_TRUE(wait_painted(*view, "abcdX 文ef┌─┐ mark"));
  EXPECT_EQ(differing_outside_cursor(), 0);
}

class Screenshot : public Fixture, public ::testing::WithParamInterface<bool> {};

TEST_P(Screenshot, ColoursWideCharactersBoxesAndASelection) {
  const bool dark = GetParam();
  settings::AppContext context;
  context.kit.switch_mode(dark);
  context.active_terminal_theme.publish(
      &settings::TERMINAL_THEMES[dark ? settings::kDefaultDarkTheme : settings::kDefaultLightTheme]);
  auto view = std::make_unique<TerminalView>(shell(), TerminalViewOptions{}, &context);
  view->resize(900, 500);
  view->show();
  view->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->engine().lifecycle().state == LifecycleState::Running; }, 10000));
  ASSERT_TRUE(view->send_text_to_terminal(
      "clear; printf '\\033[31mred \\033[42;30mgreen\\033[0m \\033[1;34mbold blue\\033[0m "
      "\\033[4munder\\033[0m\\n中文预览：你好，世界！\\n┌──┬──┐ ╭─╮ ░▒▓█ ═╬═\\n└──┴──┘ ╰─╯ ▁▂▃▄▅▆▇█\\n'",
      true, false));
  ASSERT_TRUE(wait_text(*view, "▇█\n$")) << "the prompt is back: nothing more comes";
  view->repaint();
  if (auto blue = find_cell(*view, "bold blue")) {
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, cell_center(*view, blue->first + 1, blue->second));
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, cell_center(*view, blue->first + 1, blue->second));
  }
  QImage shot = view->grab().toImage();  // paints the view anew, the selection with it
  // To look at, on request only: the build folder must hold nothing a run leaves behind.
  if (const char* dir = std::getenv("KORVANE_SHOTS_DIR")) {
    EXPECT_TRUE(shot.save(QString::fromLocal8Bit(dir) +
                          (dark ? "/terminal_view_screenshot_dark.png" : "/terminal_view_screenshot.png")));
  }
  // The hand-drawn box line fills its cell's middle in the text colour.
  auto at = find_cell(*view, "┌");
  ASSERT_TRUE(at);
  const auto& m = testing::metrics(*view);
  QPointF o = view->grid_origin();
  const double dpr = shot.devicePixelRatio();
  int y = int((o.y() + at->second * m.line_height + m.line_height / 2) * dpr);
  bool inked = false;
  for (int dy = -2; dy <= 2; ++dy)
    inked |= shot.pixelColor(int((o.x() + (at->first + 1.5) * m.cell_width) * dpr), y + dy) != shot.pixelColor(2, 2);
  EXPECT_TRUE(inked);
}

INSTANTIATE_TEST_SUITE_P(Themes, Screenshot, ::testing::Values(false, true));

// The picture behind the rows is read and composed once for the view's look and then drawn
// as it is; a new size, opacity or file makes it again, and the corner shows the result.
TEST_F(Fixture, TheBackgroundPictureIsKeptUntilItsLookChanges) {
  testsupport::TempDir dir("korvane-background");
  const auto picture_file = [&](const char* name, QColor colour) {
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(colour);
    const std::string path = (dir.path() / name).string();
    EXPECT_TRUE(picture.save(QString::fromStdString(path)));
    return path;
  };
  const std::string red = picture_file("red.png", Qt::red), blue = picture_file("blue.png", Qt::blue);
  const std::string unreadable = (dir.path() / "none.png").string();
  settings::AppContext context;
  context.active_terminal_theme.publish(&settings::TERMINAL_THEMES[settings::kDefaultDarkTheme]);
  const std::uint32_t rgb = settings::terminal_theme_in_force(context).background;
  const QColor theme_background((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
  context.active_terminal_background.publish({red, 1.0f});
  TerminalView view(shell(), TerminalViewOptions{}, &context);
  view.resize(900, 500);
  view.show();
  // Inside the padding, where no row covers the picture; grab() paints the view.
  const auto corner = [&] { return view.grab().toImage().pixelColor(2, 2).name().toStdString(); };
  const auto shows = [&](std::string image, float opacity) {
    return [&context, image, opacity] { context.active_terminal_background.publish({image, opacity}); };
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    QColor corner;
    std::uint64_t reads;
  };
  const Step steps[] = {
      {"first paint", [] {}, Qt::red, 1},
      {"paint again", [] {}, Qt::red, 1},
      {"new size", [&] { view.resize(700, 400); }, Qt::red, 2},
      {"opacity", shows(red, 0.0f), theme_background, 3},
      {"another file", shows(blue, 1.0f), Qt::blue, 4},
      {"hidden and shown",
       [&] {
         view.hide();
         view.show();
       },
       Qt::blue, 5},
      {"unreadable file", shows(unreadable, 1.0f), theme_background, 6},
      {"unreadable again", [] {}, theme_background, 6},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(corner(), step.corner.name().toStdString());
    corner();
    EXPECT_EQ(testing::background_reads(testing::background_picture(view)), step.reads);
  }
}

}  // namespace
}  // namespace korvane::terminal

namespace korvane::terminal {
namespace {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return base::read_rest(in);
}

QFileDialog* open_chooser(TerminalView& view) {
  QFileDialog* chooser = nullptr;
  const bool shown = QTest::qWaitFor(
      [&] {
        chooser = view.findChild<QFileDialog*>("terminal-zmodem-chooser");
        return chooser && chooser->isVisible();
      },
      20000);
  // A chooser found but never shown is no chooser to answer.
  return shown ? chooser : nullptr;
}

// The shell prompts again: rz and sz have given the terminal back (they drop what was typed
// before, while they restore it).
bool prompt_back(TerminalView& view) {
  return QTest::qWaitFor(
      [&] {
        const auto c = view.engine().visible_content();
        return c.cursor_row && row_text(c, *c.cursor_row) == "$";
      },
      30000);
}

// rz and sz of lrzsz in the shell; the files come and go through the view's chooser or a drop.
TEST_F(Fixture, ZmodemTransfersGoThroughTheChooserAndDrops) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  std::string payload(300 * 1024, '\0');
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = char((i * 7919) >> 3);
  const auto first = local.write("first.bin", payload);
  const auto second = local.write("second.txt", "second\n");
  std::filesystem::create_directory(local.path() / "folder");
  auto view = make();
  ASSERT_TRUE(view->send_text_to_terminal("cd '" + remote.path().string() + "'", true, false));

  // An upload that the program starts asks for files.
  ASSERT_TRUE(view->send_text_to_terminal("rz", true, false));
  QFileDialog* chooser = open_chooser(*view);
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFiles);
  EXPECT_EQ(chooser->labelText(QFileDialog::Accept).toStdString(), "Upload");
  EXPECT_TRUE(testing::zmodem_upload_waits(*view));
  // What the dialog reports once the user picked the file (its own listing loads at its pace).
  QPointer<QFileDialog> open_chooser_left(chooser);
  Q_EMIT chooser->filesSelected({QString::fromStdString(first.string())});
  EXPECT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(open_chooser_left); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return read_file(remote.path() / "first.bin") == payload; }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->engine().zmodem_busy(); }, 30000));
  EXPECT_FALSE(testing::zmodem_upload_waits(*view));
  ASSERT_TRUE(prompt_back(*view));

  // Files dropped while an upload waits answer it; the folder among them stays behind.
  view->choose_zmodem = nullptr;
  ASSERT_TRUE(view->send_text_to_terminal("rz", true, false));
  ASSERT_TRUE(QTest::qWaitFor([&] { return testing::zmodem_upload_waits(*view); }, 20000));
  view->handle_dropped_paths({(local.path() / "folder").string(), second.string()});
  ASSERT_TRUE(QTest::qWaitFor([&] { return read_file(remote.path() / "second.txt") == "second\n"; }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->engine().zmodem_busy(); }, 30000));
  EXPECT_FALSE(std::filesystem::exists(remote.path() / "folder"));
  ASSERT_TRUE(prompt_back(*view));

  // A download asks for a folder.
  std::optional<bool> asked;
  view->choose_zmodem = [&](bool download) { asked = download; };
  ASSERT_TRUE(view->send_text_to_terminal("sz first.bin", true, false));
  ASSERT_TRUE(QTest::qWaitFor([&] { return asked.has_value(); }, 20000));
  EXPECT_TRUE(*asked);
  testsupport::TempDir into("korvane-zm-into");
  view->forward_zmodem_answer({zmodem::control::Download{into.path()}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return read_file(into.path() / "first.bin") == payload; }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->engine().zmodem_busy(); }, 30000));
  ASSERT_TRUE(prompt_back(*view));

  // With no transfer waiting, dropped paths are typed, quoted for the shell.
  const std::string odd = (local.path() / "a b's").string();
  view->handle_dropped_paths({odd, "/tmp/plain-name.txt"});
  EXPECT_TRUE(wait_text(*view, "'" + local.path().string() + "/a b'\\''s' /tmp/plain-name.txt"));
}

// Both choosers open in the user's home folder, wherever the program was started from, under
// a title of their own.
TEST_F(Fixture, ZmodemChoosersStartAtHome) {
  testsupport::TempDir home("korvane-zm-home"), remote("korvane-zm-sent");
  testsupport::ScopedEnv home_env("HOME", home.path().string());
  ASSERT_NE(std::filesystem::current_path(), home.path());
  remote.write("sent.txt", "sent\n");
  auto view = make();
  ASSERT_TRUE(view->send_text_to_terminal("cd '" + remote.path().string() + "'", true, false));
  const struct {
    const char* command;
    QFileDialog::FileMode mode;
    const char* title;
  } cases[] = {{"rz", QFileDialog::ExistingFiles, "Upload with ZMODEM"},
               {"sz sent.txt", QFileDialog::Directory, "Download with ZMODEM"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_TRUE(view->send_text_to_terminal(c.command, true, false));
    QFileDialog* chooser = open_chooser(*view);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->fileMode(), c.mode);
    EXPECT_EQ(chooser->windowTitle().toStdString(), c.title);
    EXPECT_EQ(std::filesystem::path(chooser->directory().absolutePath().toStdString()), home.path());
    QPointer<QFileDialog> left(chooser);
    chooser->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(left); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->engine().zmodem_busy(); }, 30000));
    ASSERT_TRUE(prompt_back(*view));
  }
}

}  // namespace
}  // namespace korvane::terminal

namespace korvane::terminal {
namespace {

TEST(TerminalScrollHandle, PixelsBecomeWholeLinesOfScrollback) {
  auto viewport = std::make_shared<QRectF>();
  std::vector<int> asked;
  auto record = [&](int line) { asked.push_back(line); };
  // Before the view laid out its grid, the viewport and the width are 0.
  TerminalScrollHandle fresh(record, viewport, 100, 0, 20);
  EXPECT_EQ(fresh.content_size(), QSizeF(0, 2000));
  *viewport = QRectF(8, 8, 800, 400);
  TerminalScrollHandle none(record, viewport, 0, 0, 20);
  EXPECT_EQ(none.offset(), QPointF(0, 0));
  EXPECT_EQ(none.content_size(), QSizeF(800, 400));
  TerminalScrollHandle bottom(record, viewport, 100, 0, 20), top(record, viewport, 100, 100, 20),
      beyond(record, viewport, 10, 50, 20);
  EXPECT_EQ(bottom.offset(), QPointF(0, -2000));
  EXPECT_EQ(top.offset(), QPointF(0, 0));
  EXPECT_EQ(beyond.offset(), QPointF(0, 0));
  for (double y : {-2000.0, -1010.0, -1009.0, -990.0, 25.0, -1e12}) bottom.set_offset(QPointF(0, y));
  EXPECT_EQ(asked, (std::vector<int>{100, 51, 50, 50, 0, std::numeric_limits<int>::max()}));
}

TEST_F(Fixture, TheScrollbarMovesThroughTheScrollbackLineByLine) {
  auto view = make();
  EXPECT_TRUE(testing::scrollbar(*view)->isHidden());  // nothing to scroll yet
  ASSERT_TRUE(view->send_text_to_terminal("seq 1 300", true, false));
  ASSERT_TRUE(wait_text(*view, "300"));
  auto* bar = ui::find_element<shared::Scrollbar>(view.get(), "terminal-scrollbar");
  ASSERT_EQ(bar, testing::scrollbar(*view));
  ASSERT_TRUE(QTest::qWaitFor([&] { return testing::content(*view).history_size > 200 && bar->maximum() > 0; }, 5000));
  EXPECT_TRUE(bar->isVisible());
  const double lh = testing::metrics(*view).line_height;
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_NEAR(bar->maximum(), testing::content(*view).history_size * lh, 1);
  bar->setValue(0);  // the thumb dragged to the top: the oldest line
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return testing::content(*view).display_offset == testing::content(*view).history_size; }, 5000));
  EXPECT_EQ(row_text(testing::content(*view), 0), "$ seq 1 300");
  bar->setValue(int(std::lround(10 * lh)));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return testing::content(*view).display_offset == testing::content(*view).history_size - 10; }, 5000));
  // Typing brings the newest output back, and the thumb with it.
  QTest::keyClicks(view.get(), "x");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return testing::content(*view).display_offset == 0 && bar->value() == bar->maximum(); }, 5000));
}

}  // namespace
}  // namespace korvane::terminal

namespace korvane::terminal {
namespace {

TEST(TerminalFontPreview, SampleRowsInTheTerminalFontAndTheirLabel) {
  i18n::set_locale("en");
  for (bool dark : {false, true}) {
    settings::AppContext context;
    context.kit.switch_mode(dark);
    context.active_terminal_theme.publish(
        &settings::TERMINAL_THEMES[dark ? settings::kDefaultDarkTheme : settings::kDefaultLightTheme]);
    TerminalFontPreview preview("terminal-font-preview", font_preview_rows(), &context);
    preview.resize(600, preview.sizeHint().height());
    preview.show();
    EXPECT_EQ(preview.objectName(), "terminal-font-preview");
    // Size 13 at a line height of 1.54: 20.02 rounds to 20 pixels a row.
    EXPECT_EQ(testing::metrics(preview).line_height, 20);
    EXPECT_EQ(preview.sizeHint().height(), 7 * 20);
    const std::string family = testing::metrics(preview).font.family().toStdString();
    EXPECT_EQ(testing::label(preview).toStdString(), family + " 13 px, line height 1.54");
    QImage shot = preview.grab().toImage();
    const QString dir =
        QString::fromLocal8Bit(std::getenv("KORVANE_BINARY_DIR") ? std::getenv("KORVANE_BINARY_DIR") : ".");
    EXPECT_TRUE(shot.save(dir + (dark ? "/terminal_font_preview_dark.png" : "/terminal_font_preview.png")));
    context.active_terminal_font.publish(settings::ActiveTerminalFont{std::nullopt, 16, 1.25f});
    EXPECT_EQ(testing::label(preview).toStdString(), family + " 16 px, line height 1.25");
    EXPECT_EQ(preview.sizeHint().height(), 7 * 20);
  }
}

// A large font used to make the preview's longest row the least width of whatever holds it,
// so that a settings page grew past its own controls.
TEST(TerminalFontPreview, LargeFontCutsTheRowsRatherThanWideningItsColumn) {
  settings::AppContext context;
  QWidget column;
  auto* layout = new QVBoxLayout(&column);
  auto* preview = new TerminalFontPreview("terminal-font-preview", font_preview_rows(), &context, &column);
  layout->addWidget(preview);
  context.active_terminal_font.publish(settings::ActiveTerminalFont{std::nullopt, 28, 1.54f});
  ASSERT_GT(preview->sizeHint().width(), 300);
  column.resize(300, 600);
  column.show();
  QApplication::processEvents();
  EXPECT_LE(column.width(), 300);
  EXPECT_LE(preview->width(), 300);
  EXPECT_GE(preview->height(), preview->sizeHint().height()) << "every row stays in sight";
}

}  // namespace
}  // namespace korvane::terminal
