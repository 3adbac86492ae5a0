// The find-files window over a small folder tree of this computer, whose listings a
// stand-in for the worker answers on the next pass of the event loop: the checks of the
// two fields, a search from Find to its status line, Stop, the buttons the explorer's
// actions bring, the table's keys, Copy results, a lost connection and the app lock.
#include "explorer/qt/find_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/shortcuts/default_key_bindings.h"
#include "i18n/i18n.h"
#include "sftp/local_file_system.h"
#include "shared/button.h"
#include "shared/elided_label.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/notifications.h"
#include "shared/qt_theme.h"
#include "shared/theme_kit.h"
#include "shared/testing/widget_testing.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/key_dispatcher.h"
#include "ui/keymap/keymap.h"
#include "shared/testing/notices.h"
#include "explorer/qt/testing/find_window_watch.h"
#include "explorer/testing/find_walk_watch.h"

namespace korvane::explorer::qt {
namespace {

namespace fs = std::filesystem;

class FindWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ui::app_keymap().bind(app::shortcuts::default_key_bindings());
    ui::install_key_dispatcher();
  }
  void SetUp() override {
    i18n::set_locale("en");
    root_ = fs::canonical(dir_.path());
    fs::create_directories(root_ / "logs" / "old");
    for (const auto& p :
         {root_ / "a.log", root_ / "notes.txt", root_ / "logs" / "b.log", root_ / "logs" / "old" / "c.log"})
      std::ofstream(p) << "x";
  }
  // A window left open would outlive what its setup refers to (a change of language reaches
  // every window).
  void TearDown() override { delete window_.data(); }

  FindWindowSetup setup() {
    FindWindowSetup s;
    s.host_name = "web-1";
    s.base_folder = root_.string();
    s.home_folder = root_.string();
    s.send = [this](ssh::sftp::request::List r) {
      sent_.push_back(r.id);
      QTimer::singleShot(0, [this, r] {
        if (!window_) return;
        auto listed = files_.list_local_folder(r.path);
        FindReply reply = listed ? FindReply(ssh::sftp::RemoteListing{listed->path, std::move(listed->entries)})
                                 : FindReply(std::unexpected(listed.error().message));
        if (drop_replies_) return;
        window().handle_find_listing(r.id, std::move(reply));
      });
      return true;
    };
    s.edit = [this](const std::string& path) { edited_.push_back(path); };
    s.remember_mask = [this](const std::string& mask) { remembered_ = mask; };
    return s;
  }
  void open(FindWindowSetup s) {
    window_ = new FindWindow(std::move(s));
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  }
  // The results of a search for "*.log", drawn in the light mode of `kit`.
  shared::DataTable* logs_in_light_theme(shared::ThemeKit& kit) {
    kit.switch_mode(false);
    shared::apply_kit_to_qt(kit);
    open(setup());
    EXPECT_TRUE(search("*.log"));
    return ui::find_element<shared::DataTable>(window_, "find-results");
  }
  // Whether a search for `mask` ends within five seconds.
  bool search(const QString& mask) {
    input("find-mask")->setText(mask);
    window().toggle_find();
    return QTest::qWaitFor([&] { return ended(); }, 5000);
  }
  QString status() const { return ui::find_element<shared::ElidedLabel>(window_, "find-status")->full_text(); }
  shared::TextInput* input(std::string_view id) const { return ui::find_element<shared::TextInput>(window_, id); }
  bool ended() const {
    const FindWalk* const walk = testing::walk(window());
    return walk != nullptr && walk->outcome() != FindOutcome::Running;
  }
  // The window and its search, read once per use: the window may close during a wait.
  FindWindow& window() const { return shared::testing::alive(window_); }
  const FindWalk& walk() const { return shared::testing::alive(testing::walk(window())); }

  testsupport::TempDir dir_;
  fs::path root_;
  sftp::LinuxFileSystem files_;
  QPointer<FindWindow> window_;
  std::vector<std::uint64_t> sent_;
  std::vector<std::string> edited_;
  std::string remembered_;
  bool drop_replies_ = false;
};

// A size reads as in the listing: in the size format the settings chose, kilobytes
// without one, and a folder shows none.
TEST_F(FindWindowTest, SizesFollowTheListingsFormat) {
  std::optional<FileSizeFormat> format;
  auto s = setup();
  s.size_format = [&] { return format.value_or(FileSizeFormat::Kilobytes); };
  open(std::move(s));
  input("find-mask")->setText("*; */");
  for (auto [chosen, text] :
       {std::pair{std::optional<FileSizeFormat>(), "1 KB"}, std::pair{std::optional(FileSizeFormat::Bytes), "1 B"}}) {
    format = chosen;
    window().toggle_find();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(); }, 5000));
    auto* model = ui::find_element<shared::DataTable>(window_, "find-results")->model();
    for (int row = 0; row < model->rowCount(); ++row)
      EXPECT_EQ(model->index(row, 2).data().toString().toStdString(),
                testing::rows(window())[std::size_t(row)].entry.folder_like() ? "" : text)
          << testing::rows(window())[std::size_t(row)].path();
  }
}

// The window is a window of its own: a change of theme reaches its results as it reaches
// the main window, without waiting for another search.
TEST_F(FindWindowTest, TheResultsFollowAThemeChange) {
  static shared::ThemeKit kit;
  auto* table = logs_in_light_theme(kit);
  ASSERT_TRUE(table && ended());
  const auto background = [&] {
    const QImage shot = table->viewport()->grab().toImage();
    return shot.pixelColor(shot.width() - 2, shot.height() - 2);
  };
  const QColor light = background();
  kit.switch_mode(true);
  shared::apply_kit_to_qt(kit);
  EXPECT_TRUE(QTest::qWaitFor([&] { return background().lightness() < light.lightness(); }, 5000));
  EXPECT_EQ(testing::rows(window()).size(), 3u) << "the results stay";
  kit.switch_mode(false);
  shared::apply_kit_to_qt(kit);
}

// A selected result shows its selection on its name alone: its folder, size and time cells
// are drawn as those of a row not chosen.
TEST_F(FindWindowTest, OnlyTheNameCellShowsTheSelection) {
  static shared::ThemeKit kit;
  auto* table = logs_in_light_theme(kit);
  ASSERT_TRUE(table && ended());
  auto* vp = table->viewport();
  const auto cell = [&](int column) { return table->visualRect(table->model()->index(0, column)); };
  QTest::mouseClick(vp, Qt::LeftButton, {}, cell(0).center());
  ASSERT_EQ(table->selectionModel()->selectedRows().size(), 1);
  // The pointer away from the rows, so that no cell is lit by it.
  QTest::mouseMove(vp, QPoint(vp->width() - 2, vp->height() - 2));
  QApplication::processEvents();
  const QImage drawn = vp->grab().toImage();
  const QColor chosen = shared::kit_style().color("list.active.background");
  ASSERT_NE(chosen, shared::kit_style().color("list.background"));
  EXPECT_GT(shared::testing::pixels_near(drawn, chosen, cell(0), 4), cell(0).width() * cell(0).height() / 3);
  for (const int column : {1, 2, 3})
    EXPECT_LT(shared::testing::pixels_near(drawn, chosen, cell(column), 4), cell(column).height()) << column;
}

// The result count is shown whole beside every button the explorer's actions bring, in
// Japanese where it is longest, even with the window as narrow as it goes.
TEST_F(FindWindowTest, TheCountIsShownWhole) {
  static shared::ThemeKit kit;
  shared::apply_kit_to_qt(kit);
  i18n::set_locale("ja");
  for (int i = 0; i < 30; ++i) std::ofstream(root_ / ("f" + std::to_string(i))) << "x";
  auto s = setup();
  s.reveal = [](const std::string&) {};
  s.download = [](const std::vector<std::string>&) {};
  s.remove = [](const std::vector<std::string>&, const std::vector<std::string>&) {};
  open(std::move(s));
  ASSERT_TRUE(search("f*"));
  window().resize(1, window().height());
  QApplication::processEvents();
  auto* label = ui::find_element<shared::ElidedLabel>(window_, "find-status");
  EXPECT_EQ(label->full_text(), i18n::localize("explorer.find.found.other", {{"count", "30"}}));
  EXPECT_EQ(label->shown_text(), label->full_text()) << label->width();
  i18n::set_locale("en");
}

TEST_F(FindWindowTest, ChecksTheFieldsSearchesAndCopiesTheResults) {
  open(setup());
  EXPECT_EQ(window().windowTitle(), "Find files – web-1");
  EXPECT_EQ(window().minimumSize(), QSize(520, 380));
  EXPECT_EQ(QApplication::focusWidget(), input("find-mask")) << "the masks take the keys";
  EXPECT_EQ(ui::find_element<QWidget>(window_, "find-reveal"), nullptr) << "no action given, no button";
  EXPECT_FALSE(ui::find_element<shared::Button>(window_, "find-copy")->isEnabled());
  auto* empty = ui::find_element<QLabel>(window_, "find-empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->isVisible()) << "nothing said before the first search";

  input("find-folder")->clear();
  QTest::keyClick(input("find-mask"), Qt::Key_Return);
  auto* area = shared::notification_area(window_);
  ASSERT_EQ(shared::testing::toasts(area).size(), 1u);
  EXPECT_EQ(testing::walk(window()), nullptr);
  QTest::keyClicks(input("find-mask"), "*.LOG; old/");
  QTest::keyClick(input("find-mask"), Qt::Key_Return);
  EXPECT_EQ(testing::walk(window()), nullptr) << "no folder";
  input("find-folder")->setText("  logs  ");
  QTest::keyClick(input("find-folder"), Qt::Key_Return);
  ASSERT_NE(testing::walk(window()), nullptr);
  EXPECT_TRUE(shared::testing::toasts(area).empty()) << "the validation notice goes when a search starts";
  EXPECT_EQ(explorer::testing::root(walk()), (root_ / "logs").string()) << "relative to the pane's folder";
  EXPECT_EQ(ui::find_element<shared::Button>(window_, "find-start")->text(), "Stop");
  EXPECT_EQ(sent_.at(0), kFindFirstId + 1);
  EXPECT_EQ(remembered_, "*.LOG; old/");
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended(); }, 5000));
  EXPECT_EQ(status(), "Found 3 items");
  EXPECT_FALSE(empty->isVisible());
  EXPECT_EQ(ui::find_element<shared::Button>(window_, "find-start")->text(), "Find");
  window().copy_find_results();
  const std::string logs = (root_ / "logs").string();
  // The folder first, then the files by folder and name.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), logs + "/old\n" + logs + "/b.log\n" + logs + "/old/c.log");

  // A search of nothing says so; a second search goes on with the window's ids.
  ASSERT_TRUE(search("*.none"));
  EXPECT_EQ(status(), "Nothing found");
  EXPECT_TRUE(empty->isVisible());
  EXPECT_EQ(empty->text(), "Nothing found");
  EXPECT_GT(sent_.back(), sent_.front());
}

TEST_F(FindWindowTest, StopTheButtonsAndKeysOfTheResultsAndClosing) {
  open(setup());
  input("find-mask")->setText("*");
  drop_replies_ = true;
  window().toggle_find();
  auto* empty = ui::find_element<QLabel>(window_, "find-empty");
  EXPECT_TRUE(empty->isVisible());
  EXPECT_EQ(empty->text(), "Searching…");
  window().toggle_find();
  EXPECT_EQ(walk().outcome(), FindOutcome::Stopped);
  EXPECT_EQ(status(), "Stopped. Found 0 items") << "not “Nothing found”";
  drop_replies_ = false;
  window().toggle_find();
  window().connection_lost();
  EXPECT_EQ(status(), "SFTP disconnected");

  ASSERT_TRUE(search("*; */"));
  ASSERT_EQ(testing::rows(window()).size(), 6u);
  auto* table = ui::find_element<shared::DataTable>(window_, "find-results");
  auto* edit = ui::find_element<shared::Button>(window_, "find-edit");
  ASSERT_NE(edit, nullptr);
  EXPECT_FALSE(edit->isEnabled());
  const auto row_of = [&](const std::string& path) {
    for (std::size_t i = 0; i < testing::rows(window()).size(); ++i)
      if (testing::rows(window())[i].path() == path) return int(i);
    return -1;
  };
  table->setFocus();
  table->selectRow(row_of((root_ / "logs").string()));
  EXPECT_FALSE(edit->isEnabled()) << "a folder is not edited";
  table->selectRow(row_of((root_ / "notes.txt").string()));
  EXPECT_TRUE(edit->isEnabled());
  QTest::keyClick(table, Qt::Key_F4);
  EXPECT_EQ(edited_, std::vector<std::string>{(root_ / "notes.txt").string()});
  QTest::keyClick(table, Qt::Key_Down);
  EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1) << "the table's own keys still move";
  QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(std::size_t(table->selectionModel()->selectedRows().size()), testing::rows(window()).size());
  EXPECT_FALSE(edit->isEnabled()) << "several rows";

  // A header click sorts by that column descending, a second one ascending, a third goes
  // back to the walk's order; the selection stays.
  table->selectionModel()->select(table->model()->index(row_of((root_ / "notes.txt").string()), 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  const auto names = [&] {
    std::vector<std::string> out;
    for (const auto& r : testing::rows(window())) out.push_back(r.entry.name);
    return out;
  };
  const auto walked = names();
  table->horizontalHeader()->sectionClicked(0);
  EXPECT_EQ(names(), (std::vector<std::string>{"old", "logs", "notes.txt", "c.log", "b.log", "a.log"}));
  table->horizontalHeader()->sectionClicked(0);
  EXPECT_EQ(names(), (std::vector<std::string>{"logs", "old", "a.log", "b.log", "c.log", "notes.txt"}))
      << "the folders first in both directions";
  table->horizontalHeader()->sectionClicked(0);
  EXPECT_EQ(names(), walked);
  table->horizontalHeader()->sectionClicked(0);
  ASSERT_EQ(table->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(testing::rows(window())[std::size_t(table->selectionModel()->selectedRows()[0].row())].entry.name,
            "notes.txt");

  QTest::keyClick(table, Qt::Key_Escape);
  EXPECT_TRUE(window_.isNull() || !window().isVisible());
  QTest::qWait(0);  // the closed window's posted events run before the next one opens

  open(setup());
  QPointer<FindWindow> held = window_;
  close_find_window(held);
  EXPECT_TRUE(held.isNull());
  QTest::qWait(0);  // as above, and then the deletion it asked for
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window_.isNull()) << "closed and gone";
}

// Only a name cell selects a row: a plain click on another cell of a row clears the
// selection and a Ctrl-click there keeps it; a press on a name moved more than 2 px before
// its release changes nothing, one within 2 px selects that row alone; a double click with
// Ctrl held toggles twice and does not go to the file, a plain one does.
TEST_F(FindWindowTest, OnlyANameCellSelectsAndADragOnANameChangesNothing) {
  FindWindowSetup s = setup();
  std::vector<std::string> revealed;
  s.reveal = [&](const std::string& path) { revealed.push_back(path); };
  open(std::move(s));
  ASSERT_TRUE(search("*; */"));
  ASSERT_EQ(testing::rows(window()).size(), 6u);
  auto* table = ui::find_element<shared::DataTable>(window_, "find-results");
  auto* vp = table->viewport();
  const auto cell = [&](int row, int column) { return table->visualRect(table->model()->index(row, column)).center(); };
  const auto selected = [&] {
    std::vector<int> out;
    for (const auto& i : table->selectionModel()->selectedRows()) out.push_back(i.row());
    std::sort(out.begin(), out.end());
    return out;
  };
  // A row's name as drawn with the pointer gone from the results, so that no row is lit
  // by it (a synthetic move may not reach a viewport the pointer never entered).
  const auto name_drawn = [&](int row) {
    QEvent left(QEvent::Leave);
    QApplication::sendEvent(vp, &left);
    QApplication::processEvents();
    return vp->grab().toImage().copy(table->visualRect(table->model()->index(row, 0)));
  };
  QTest::mouseClick(vp, Qt::LeftButton, {}, cell(0, 0));
  QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, cell(1, 0));
  ASSERT_EQ(selected(), (std::vector<int>{0, 1}));
  ASSERT_TRUE(table->hasFocus());
  const QImage plain_name = name_drawn(3);  // neither selected nor the cursor
  for (const int column : {1, 2, 3}) {
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, cell(3, column));
    EXPECT_EQ(selected(), (std::vector<int>{0, 1})) << "Ctrl-click on column " << column;
  }
  struct Press {
    const char* what;
    QPoint from, to;
    std::vector<int> after;
  };
  for (const Press& p : {Press{"dragged to another row", cell(3, 0), cell(4, 0), {0, 1}},
                         Press{"3 px away", cell(3, 0), cell(3, 0) + QPoint(3, 0), {0, 1}},
                         Press{"on a selected row, 3 px away", cell(1, 0), cell(1, 0) + QPoint(0, 3), {0, 1}},
                         Press{"within 2 px", cell(3, 0), cell(3, 0) + QPoint(1, 1), {3}}}) {
    QTest::mousePress(vp, Qt::LeftButton, {}, p.from);
    QTest::mouseMove(vp, p.to);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, p.to);
    EXPECT_EQ(selected(), p.after) << p.what;
  }
  // A plain click off the names leaves no cursor and no anchor: the row is drawn as one
  // not chosen, Down starts at the first row, and a Shift-click selects the clicked row alone.
  QTest::mouseClick(vp, Qt::LeftButton, {}, cell(3, 2));
  EXPECT_TRUE(selected().empty()) << "a plain click on the size cell of the selected row";
  EXPECT_FALSE(table->currentIndex().isValid());
  EXPECT_TRUE(name_drawn(3) == plain_name) << "no cursor row is drawn";
  QTest::keyClick(table, Qt::Key_Down);
  EXPECT_EQ(table->currentIndex().row(), 0) << "Down starts at the first row";
  EXPECT_EQ(selected(), std::vector<int>{0});
  struct Motion {
    Qt::Key key;
    Qt::KeyboardModifiers held;
    int row;
  };
  for (const Motion& m : {Motion{Qt::Key_Up, {}, 5}, Motion{Qt::Key_Down, Qt::ShiftModifier, 0},
                          Motion{Qt::Key_PageUp, Qt::ShiftModifier, 5}}) {
    QTest::mouseClick(vp, Qt::LeftButton, {}, cell(3, 1));
    QTest::keyClick(table, m.key, m.held);
    EXPECT_EQ(table->currentIndex().row(), m.row) << "a motion with no cursor, key " << m.key;
    EXPECT_EQ(selected(), std::vector<int>{m.row}) << "a motion with no anchor, key " << m.key;
  }
  QTest::mouseClick(vp, Qt::LeftButton, {}, cell(0, 1));
  QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, cell(2, 0));
  EXPECT_EQ(selected(), std::vector<int>{2}) << "a Shift-click with no anchor";
  EXPECT_EQ(table->currentIndex().row(), 2);
  QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, cell(4, 0));
  EXPECT_EQ(selected(), (std::vector<int>{2, 3, 4})) << "the clicked row became the anchor";
  QTest::mouseClick(vp, Qt::LeftButton, {}, cell(2, 0));
  QTest::mouseClick(vp, Qt::LeftButton, {}, cell(4, 1));
  EXPECT_TRUE(selected().empty()) << "a plain click on a folder cell";

  QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, cell(2, 0));
  QTest::mouseDClick(vp, Qt::LeftButton, Qt::ControlModifier, cell(2, 0));
  EXPECT_TRUE(selected().empty());
  QTest::qWait(0);
  EXPECT_TRUE(revealed.empty()) << "Ctrl-double-click goes nowhere";
  QTest::mouseClick(vp, Qt::LeftButton, {}, cell(2, 0));
  QTest::mouseDClick(vp, Qt::LeftButton, {}, cell(2, 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !revealed.empty(); }, 2000));
  EXPECT_EQ(revealed, std::vector<std::string>{testing::rows(window())[2].path()});
}

// The cursor row's name wears the edge and only the name the pointer is on is shaded; a
// click off the names, which leaves no cursor, leaves no edge.
TEST_F(FindWindowTest, TheCursorsNameIsEdgedAndOnlyTheNameUnderThePointerIsShaded) {
  open(setup());
  ASSERT_TRUE(search("*; */"));
  ASSERT_EQ(testing::rows(window()).size(), 6u);
  auto* table = ui::find_element<shared::DataTable>(window_, "find-results");
  auto* vp = table->viewport();
  const auto rect = [&](int row, int column) { return table->visualRect(table->model()->index(row, column)); };
  const auto colour = [&](QPoint at) { return shared::testing::drawn_colour(vp, at); };
  // The left edge of a name cell, halfway down; the right end of a cell, clear of its text.
  const auto edge_of = [&](int row) { return colour(QPoint(rect(row, 0).left(), rect(row, 0).center().y())); };
  const auto end_of = [&](int row, int column) {
    return colour(QPoint(rect(row, column).right() - 3, rect(row, column).center().y()));
  };
  const auto leave = [&] {
    QEvent left(QEvent::Leave);
    QApplication::sendEvent(vp, &left);
    QApplication::processEvents();
  };
  const QRgb border = shared::kit_style().color("table.active.border", shared::kit_style().color("ring")).rgb();
  QTest::mouseClick(vp, Qt::LeftButton, {}, rect(2, 0).center());
  leave();
  EXPECT_EQ(edge_of(2), border) << "the clicked row is the cursor";
  EXPECT_NE(edge_of(3), border);
  QTest::keyClick(table, Qt::Key_Down);
  leave();
  EXPECT_EQ(edge_of(3), border) << "Down moves the cursor";
  EXPECT_NE(edge_of(2), border);
  QTest::mouseClick(vp, Qt::LeftButton, {}, rect(1, 2).center());
  leave();
  for (int row = 0; row < 6; ++row) EXPECT_NE(edge_of(row), border) << "no cursor, row " << row;

  const QRgb plain_name = end_of(4, 0), plain_detail = end_of(4, 2);
  QTest::mouseMove(vp, rect(4, 2).center());
  QApplication::processEvents();
  EXPECT_EQ(end_of(4, 2), plain_detail) << "the cell under the pointer";
  EXPECT_EQ(end_of(4, 0), plain_name) << "the row's name";
  QTest::mouseMove(vp, rect(4, 0).center());
  QApplication::processEvents();
  EXPECT_EQ(end_of(4, 0), shared::kit_style().color("table.hover.background").rgb());
  EXPECT_EQ(end_of(4, 2), plain_detail);
}

// New rows (another order here) keep the cursor on its file, so Down goes on from there; and
// with no cursor, the focus coming by Tab sets none, so Down goes to the first row, and the
// next Tab leaves the results.
TEST_F(FindWindowTest, NewRowsKeepTheCursorAndTabbingInSetsNone) {
  open(setup());
  ASSERT_TRUE(search("*; */"));
  ASSERT_EQ(testing::rows(window()).size(), 6u);
  auto* table = ui::find_element<shared::DataTable>(window_, "find-results");
  const auto selected = [&] {
    std::vector<std::string> out;
    for (const auto& i : table->selectionModel()->selectedRows())
      out.push_back(testing::rows(window())[i.row()].path());
    return out;
  };
  input("find-mask")->setFocus();
  for (int i = 0; i < 12 && !table->hasFocus(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_TRUE(table->hasFocus());
  QTest::keyClick(table, Qt::Key_Down);
  EXPECT_EQ(selected(), std::vector<std::string>{testing::rows(window())[0].path()});
  QTest::keyClick(table, Qt::Key_Tab);
  EXPECT_FALSE(table->hasFocus()) << "Tab leaves the results";
  EXPECT_EQ(selected(), std::vector<std::string>{testing::rows(window())[0].path()});

  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(2, 0)).center());
  const std::string cursor = testing::rows(window())[2].path();
  auto* header = table->horizontalHeader();
  const QPoint size_title(header->sectionViewportPosition(2) + 8, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, size_title);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, size_title);
  const auto& now = testing::rows(window());
  const auto at = std::ranges::find_if(now, [&](const FoundEntry& r) { return r.path() == cursor; }) - now.begin();
  ASSERT_LT(std::size_t(at) + 1, now.size());
  ASSERT_EQ(selected(), std::vector<std::string>{cursor});
  QTest::keyClick(table, Qt::Key_Down);
  EXPECT_EQ(selected(), std::vector<std::string>{now[std::size_t(at) + 1].path()});
}

// A press off the names and a drag draw the marquee: the rows its height spans become the
// selection, added with Shift or Ctrl to the rows selected before; held below the results
// the table scrolls and takes the rows passing under it, and the release ends both.
TEST_F(FindWindowTest, AMarqueeOffTheNamesSelectsTheRowsItSpans) {
  for (int i = 0; i < 60; ++i) std::ofstream(root_ / ("m" + std::to_string(100 + i) + ".dat")) << "x";
  open(setup());
  ASSERT_TRUE(search("*.dat"));
  ASSERT_EQ(testing::rows(window()).size(), 60u);
  auto* table = ui::find_element<shared::DataTable>(window_, "find-results");
  auto* vp = table->viewport();
  auto* band = ui::find_element<QWidget>(window_, "selection-rectangle");
  ASSERT_NE(band, nullptr);
  const auto cell = [&](int row, int column) { return table->visualRect(table->model()->index(row, column)).center(); };
  const auto selected = [&] {
    std::vector<int> out;
    for (const auto& i : table->selectionModel()->selectedRows()) out.push_back(i.row());
    std::sort(out.begin(), out.end());
    return out;
  };
  const QColor fill = shared::kit_style().color("table.active.background");
  const QColor edge = shared::kit_style().color("table.active.border", shared::kit_style().color("ring"));
  ASSERT_NE(fill.rgb(), edge.rgb());
  int looked = 0;
  QTest::mouseClick(vp, Qt::LeftButton, {}, cell(0, 0));
  struct Drag {
    const char* what;
    Qt::KeyboardModifiers held;
    QPoint from, to;
    std::vector<int> after;
  };
  for (const Drag& d :
       {Drag{"plain, size cell down to a folder cell", {}, cell(2, 2), cell(4, 1), {2, 3, 4}},
        Drag{"Ctrl keeps the rows before", Qt::ControlModifier, cell(6, 3), cell(7, 3), {2, 3, 4, 6, 7}},
        Drag{"Shift keeps them, dragged upwards", Qt::ShiftModifier, cell(9, 1), cell(8, 2), {2, 3, 4, 6, 7, 8, 9}},
        Drag{"plain again replaces them", {}, cell(1, 3), cell(2, 2), {1, 2}}}) {
    QTest::mousePress(vp, Qt::LeftButton, d.held, d.from);
    QTest::mouseMove(vp, (d.from + d.to) / 2);
    QTest::mouseMove(vp, d.to);
    ASSERT_TRUE(band->isVisible()) << d.what;
    // Drawn in the selected rows' fill, edged like the cursor row (a straight drag down
    // draws it one pixel wide).
    const QImage drawn = vp->grab().toImage();
    const QRect r = band->geometry();
    if (r.width() > 4) {
      ++looked;
      EXPECT_EQ(QColor(drawn.pixel(r.left(), r.center().y())).rgb(), edge.rgb()) << d.what;
      EXPECT_EQ(QColor(drawn.pixel(r.center().x(), r.top() + 1)).rgb(), fill.rgb()) << d.what;
    }
    QTest::mouseRelease(vp, Qt::LeftButton, d.held, d.to);
    EXPECT_FALSE(band->isVisible()) << d.what;
    EXPECT_EQ(selected(), d.after) << d.what;
  }
  EXPECT_GT(looked, 0);
  EXPECT_EQ(table->currentIndex().row(), 2) << "the row under the pointer";
  QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, cell(4, 0));
  EXPECT_EQ(selected(), (std::vector<int>{2, 3, 4})) << "a Shift-click goes on from the row under the pointer";

  QScrollBar* bar = table->verticalScrollBar();
  ASSERT_EQ(bar->value(), 0);
  const QPoint below(cell(3, 2).x(), vp->height() + 40);
  QTest::mousePress(vp, Qt::LeftButton, {}, cell(3, 2));
  QTest::mouseMove(vp, cell(3, 2) + QPoint(0, 20));
  QTest::mouseMove(vp, below);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() >= bar->maximum(); }, 5000));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, below);
  EXPECT_FALSE(band->isVisible());
  const std::vector<int> rows = selected();
  ASSERT_EQ(rows.size(), 57u) << "from the pressed row to the last";
  EXPECT_EQ(rows.front(), 3);
  bar->setValue(bar->maximum() / 2);
  QTest::qWait(100);
  EXPECT_EQ(bar->value(), bar->maximum() / 2) << "the scrolling ended with the release";
}

// A right press chooses the menu: on a name it is the row menu, for a row outside the
// selection that row alone, a wider selection kept; on another cell or below the rows the
// selection stays and the menu holds only Copy results.
TEST_F(FindWindowTest, ARightPressOnlyOnANameChoosesTheRowMenu) {
  FindWindowSetup s = setup();
  s.reveal = [](const std::string&) {};
  open(std::move(s));
  ASSERT_TRUE(search("*; */"));
  ASSERT_EQ(testing::rows(window()).size(), 6u);
  auto* table = ui::find_element<shared::DataTable>(window_, "find-results");
  auto* vp = table->viewport();
  const auto cell = [&](int row, int column) { return table->visualRect(table->model()->index(row, column)).center(); };
  const QPoint below_rows = cell(5, 2) + QPoint(0, 3 * table->rowHeight(5));
  ASSERT_TRUE(vp->rect().contains(below_rows));
  const auto selected = [&] {
    std::vector<int> out;
    for (const auto& i : table->selectionModel()->selectedRows()) out.push_back(i.row());
    std::sort(out.begin(), out.end());
    return out;
  };
  // Through the window, as the pointer's press comes: the menu follows the press.
  const auto right_press = [&](QPoint at, QWidget* on = nullptr) {
    QWindow* const handle = window().windowHandle();
    const QPoint in_window = (on ? on : vp)->mapTo(&window(), at);
    QTest::mousePress(handle, Qt::RightButton, {}, in_window);
    std::vector<std::string> items;
    auto* menu = dynamic_cast<shared::Menu*>(QApplication::activePopupWidget());
    if (menu != nullptr) {
      for (QAction* a : menu->actions())
        if (!a->isSeparator()) items.push_back(a->objectName().toStdString());
      menu->close();
    }
    QTest::mouseRelease(handle, Qt::RightButton, {}, in_window);
    return items;
  };
  const std::vector<std::string> only_copy{"find-menu-copy"};
  const auto row_menu = [](const std::vector<std::string>& items) {
    return !items.empty() && items.front() == "find-menu-reveal" &&
           std::find(items.begin(), items.end(), "find-menu-edit") != items.end();
  };
  QTest::mouseClick(vp, Qt::LeftButton, {}, cell(0, 0));
  ASSERT_EQ(selected(), std::vector<int>{0});
  struct Press {
    const char* what;
    QPoint at;
  };
  for (const Press& p :
       {Press{"folder cell", cell(3, 1)}, Press{"size cell", cell(3, 2)}, Press{"modified cell", cell(3, 3)},
        Press{"size cell of the selected row", cell(0, 2)}, Press{"below the rows", below_rows}}) {
    EXPECT_EQ(right_press(p.at), only_copy) << p.what;
    EXPECT_EQ(selected(), std::vector<int>{0}) << p.what;
  }
  EXPECT_TRUE(row_menu(right_press(cell(3, 0))));
  EXPECT_EQ(selected(), std::vector<int>{3}) << "a name outside the selection";
  QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, cell(1, 0));
  EXPECT_TRUE(row_menu(right_press(cell(1, 0))));
  EXPECT_EQ(selected(), (std::vector<int>{1, 3})) << "a name inside the selection";
  EXPECT_EQ(right_press(cell(1, 3)), only_copy) << "after a row menu";
  EXPECT_EQ(selected(), (std::vector<int>{1, 3}));
  EXPECT_TRUE(row_menu(right_press(cell(1, 0))));
  QHeaderView* const header = table->horizontalHeader();
  EXPECT_EQ(right_press(QPoint(header->sectionViewportPosition(2) + 10, header->height() / 2), header), only_copy)
      << "on a header after a row menu";
  EXPECT_EQ(selected(), (std::vector<int>{1, 3}));
}

// The row menu from the keyboard: its items follow the selection, its sort items order
// the rows as the header does and go back to the walk's order; a delete's outcome drops
// the deleted folder and what was below it, and a failure is shown with the rows kept.
TEST_F(FindWindowTest, MenuSortsByKeyboardAndDeletesLeaveTheResults) {
  FindWindowSetup s = setup();
  std::vector<std::string> asked;
  s.reveal = [](const std::string&) {};
  s.remove = [&](const std::vector<std::string>& paths, const std::vector<std::string>&) { asked = paths; };
  std::vector<std::string> outside;
  bool editor_set = false;
  s.edit_externally = [&](const std::string& path) { outside.push_back(path); };
  s.external_editor_set = [&] { return editor_set; };
  open(std::move(s));
  ASSERT_TRUE(search("*; */"));
  auto* table = ui::find_element<shared::DataTable>(window_, "find-results");
  const auto names = [&] {
    std::vector<std::string> out;
    for (const auto& r : testing::rows(window())) out.push_back(r.entry.name);
    return out;
  };
  const std::vector<std::string> walk_order = names();
  const auto open_menu = [&] {
    QTest::keyClick(table, Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = dynamic_cast<shared::Menu*>(QApplication::activePopupWidget());
    EXPECT_NE(menu, nullptr);
    return menu;
  };
  const auto item = [](QMenu* menu, std::string_view id) -> QAction* {
    for (QAction* a : menu->actions())
      if (a->objectName().toStdString() == id) return a;
    return nullptr;
  };
  table->setFocus();
  table->selectRow(0);
  table->selectionModel()->select(table->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QMenu* menu = open_menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(item(menu, "find-menu-reveal"), nullptr);
  EXPECT_FALSE(item(menu, "find-menu-reveal")->isEnabled()) << "two rows";
  EXPECT_TRUE(item(menu, "find-menu-delete")->isEnabled());
  EXPECT_FALSE(item(menu, "find-menu-edit")->isEnabled());
  EXPECT_EQ(item(menu, "find-menu-download"), nullptr) << "not given, not offered";
  EXPECT_FALSE(item(menu, "find-sort-default")->isEnabled()) << "already the walk's order";
  item(menu, "find-menu-copy-path")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            testing::rows(window())[0].path() + "\n" + testing::rows(window())[1].path());
  EXPECT_EQ(item(menu, "find-menu-edit-externally"), nullptr) << "no external editor set";
  menu->close();

  // With an editor set, one file goes to it.
  editor_set = true;
  int file_row = 0;
  while (testing::rows(window())[std::size_t(file_row)].entry.folder_like()) ++file_row;
  table->selectionModel()->setCurrentIndex(table->model()->index(file_row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  menu = open_menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(item(menu, "find-menu-edit-externally"), nullptr);
  item(menu, "find-menu-edit-externally")->trigger();
  menu->close();
  EXPECT_EQ(outside, std::vector<std::string>{testing::rows(window())[std::size_t(file_row)].path()});

  menu = open_menu();
  ASSERT_NE(menu, nullptr);
  item(menu, "find-sort:2")->trigger();  // size, largest first
  menu->close();
  EXPECT_EQ(testing::sort(window()), (std::optional<std::pair<int, bool>>{{2, true}}));
  menu = open_menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(item(menu, "find-sort:2")->isChecked());
  item(menu, "find-sort-default")->trigger();
  menu->close();
  EXPECT_EQ(testing::sort(window()), std::nullopt);
  EXPECT_EQ(names(), walk_order);

  // The header's third click goes back to the walk's order too.
  for (int i = 0; i < 3; ++i) table->horizontalHeader()->sectionClicked(0);
  EXPECT_EQ(names(), walk_order);

  const std::string logs = (root_ / "logs").string();
  window().apply_delete_outcome({logs}, std::string("permission denied"));
  auto* area = shared::notification_area(window_);
  ASSERT_EQ(shared::testing::toasts(area).size(), 1u);
  EXPECT_EQ(testing::rows(window()).size(), 6u) << "a failed delete keeps the rows";
  window().apply_delete_outcome({logs}, std::nullopt);
  EXPECT_EQ(names(), (std::vector<std::string>{"a.log", "notes.txt"}));
  EXPECT_EQ(status(), "Found 2 items");
  window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  table->setFocus();
  table->selectionModel()->select(table->model()->index(1, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QTest::keyClick(table, Qt::Key_Delete);
  EXPECT_EQ(asked, std::vector<std::string>{(root_ / "notes.txt").string()});
}

}  // namespace
}  // namespace korvane::explorer::qt
