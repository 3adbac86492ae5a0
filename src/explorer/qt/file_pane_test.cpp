// File panes hosted by a small explorer of the test's own: local listings of a real
// folder, the remote pane's half of a load, the toolbar per side, keys through the
// program's key map, mouse selection and marquee, menus, drops and the path bar.
#include "explorer/qt/file_pane.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWidgetAction>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

#include "app/actions/action_binding.h"
#include "app/shortcuts/default_key_bindings.h"
#include "base/executor.h"
#include "explorer/qt/file_listing.h"
#include "explorer/qt/pane_bookmarks.h"
#include "shared/testing/drawn_text.h"
#include "shared/testing/kit_theme.h"
#include "shared/testing/widget_testing.h"
#include "explorer/qt/pane_commands.h"
#include "explorer/qt/pane_settings.h"
#include "explorer/qt/path_bar.h"
#include "explorer/qt/transfer_queue.h"
#include "explorer/qt/transfers.h"
#include "explorer/formats.h"
#include "explorer/transfer_queue.h"
#include "host_store/store.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "settings/app_values.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/item_views.h"
#include "explorer/qt/row_delegate.h"
#include "shared/kit_style.h"
#include "shared/qt_theme.h"
#include "shared/search_select.h"
#include "shared/select.h"
#include "shared/theme_kit.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "ui/keymap/key_dispatcher.h"
#include "explorer/qt/testing/path_bar_parts.h"
#include "explorer/testing/pack_rows.h"
#include "shared/testing/search_select_watch.h"
#include "explorer/qt/testing/file_pane_watch.h"
#include "explorer/testing/history_watch.h"

namespace korvane::explorer::qt {
namespace {

namespace fs = std::filesystem;
using K = app::ExplorerCommandKind;
using app::PaneSide;

// Two panes; the local side lists this computer's folders. Nothing here carries what the
// panes send: the window's tests (workspace/shell/workspace_file_panes_test.cpp) prove
// that their keys, clicks, menus and drops reach the explorer through the workspace.
class Host : public QWidget {
 public:
  Host() {
    resize(1200, 700);
    local = new FilePane(PaneSide::Local, 7, "", this);
    remote = new FilePane(PaneSide::Remote, 7, "", this);
    local->setGeometry(0, 0, 600, 700);
    remote->setGeometry(600, 0, 600, 700);
  }

  // A pane command run as the explorer runs it, with this test's loads.
  void run(const app::ExplorerCommand& c) {
    FilePane& pane = c.side == PaneSide::Local ? *local : *remote;
    run_pane_command(pane, c, [this](FilePane& p, std::string path, NavigationKind kind) {
      if (!p.remote()) {
        p.spawn_listing_load(std::move(path), kind, files);
      } else {
        remote_asked.push_back({p.begin_load(kind), path});
      }
    });
  }

  bool load_local(const std::string& path) {
    bool done = false;
    local->on_event = [&](PaneEvent e) { done = done || e == PaneEvent::Loaded || e == PaneEvent::LoadFailed; };
    local->spawn_listing_load(path, NavigationKind::Navigate, files);
    const bool ok = QTest::qWaitFor([&] { return done; }, 5000);
    local->on_event = nullptr;
    return ok;
  }

  std::shared_ptr<const sftp::LocalFileSystem> files = std::make_shared<sftp::LinuxFileSystem>();
  FilePane* local;
  FilePane* remote;
  std::vector<std::pair<std::uint64_t, std::string>> remote_asked;
};

std::vector<std::string> shown(const FilePane& pane) {
  std::vector<std::string> out;
  const auto* m = pane.listing();
  for (int r = 0; r < m->rowCount(); ++r) out.push_back(m->index(r, 0).data().toString().toStdString());
  return out;
}

// The rows the listing marks selected, as its rows are drawn.
std::vector<std::string> marked(const FilePane& pane) {
  std::vector<std::string> out;
  const auto* m = pane.listing();
  for (int r = 0; r < m->rowCount(); ++r)
    if (m->index(r, 0).data(FileListing::SelectedRole).toBool())
      out.push_back(m->index(r, 0).data(FileListing::NameRole).toString().toStdString());
  return out;
}

FolderListing folder(std::string path, std::vector<std::string> names) {
  FolderListing f;
  f.path = path;
  std::vector<ssh::sftp::RemoteEntry> entries;
  for (auto& n : names) {
    ssh::sftp::RemoteEntry e;
    e.name = n;
    e.kind = n.ends_with("/") ? ssh::sftp::FileKind::Directory : ssh::sftp::FileKind::File;
    if (n.ends_with("/")) e.name.pop_back();
    entries.push_back(e);
  }
  f.rows = listing_rows(path, std::move(entries));
  return f;
}

class FilePaneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    i18n::set_locale("en");
    static bool bound = false;
    if (!bound) ui::app_keymap().bind(app::shortcuts::default_key_bindings());
    bound = true;
    ui::install_key_dispatcher();
  }
  void SetUp() override {
    root_ = tmp_.path() / "tree";
    fs::create_directories(root_ / "Docs");
    fs::create_directories(root_ / "docs");
    fs::create_directories(root_ / "locked");
    std::ofstream(root_ / "b.txt") << "12345";
    std::ofstream(root_ / "A.md") << "x";
    std::ofstream(root_ / ".profile") << "";
    std::ofstream(root_ / "two\nlines") << "";
    fs::create_directory_symlink(root_ / "Docs", root_ / "to-docs");
    fs::create_symlink(root_ / "b.txt", root_ / "to-b");
    fs::create_symlink(root_ / "missing", root_ / "dangling");
    ::chmod((root_ / "locked").c_str(), 0);
    host_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
  }
  void TearDown() override { ::chmod((root_ / "locked").c_str(), 0755); }
  // The remote pane, connected and with its actions on, listing `names` in `path`.
  FilePane& remote_listing(std::string path, std::vector<std::string> names) {
    FilePane& pane = *host_.remote;
    pane.set_connection(ConnectionState::Connected);
    pane.set_actions_enabled(true);
    pane.apply_listing_result(pane.begin_load(NavigationKind::Navigate), folder(std::move(path), std::move(names)));
    return pane;
  }

  testsupport::TempDir tmp_{"korvane-pane"};
  fs::path root_;
  Host host_;
};

TEST_F(FilePaneTest, ListsARealFolderSortedWithLinksEscapesAndIds) {
  ASSERT_TRUE(host_.load_local(root_.string()));
  FilePane& pane = *host_.local;
  EXPECT_EQ(pane.path(), fs::canonical(root_).string());
  // Folders and the link to one first; names differing in case both show; the newline
  // is escaped; the dot file is hidden; the dangling link sorts among files.
  EXPECT_EQ(shown(pane), (std::vector<std::string>{"..", "Docs", "docs", "locked", "to-docs", "A.md", "b.txt",
                                                   "dangling", "to-b", "two\\x0alines"}));
  const auto index = pane.listing()->index(6, 0);
  EXPECT_EQ(index.data(FileListing::RowIdRole).toString(), "file:b.txt");
  EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(), "file:b.txt");
  EXPECT_EQ(pane.listing()->index(6, 1).data().toString(), "1 KB") << "kilobytes until a format is published";
  EXPECT_EQ(pane.listing()->index(4, 1).data().toString(), "") << "a folder link shows no size";
  EXPECT_EQ(pane.listing()->headerData(1, Qt::Horizontal, Qt::AccessibleTextRole).toString(), "column:size");
  EXPECT_EQ(ui::find_element<QLabel>(&pane, "pane-status")->text().toStdString(), "9 items · 1 hidden");
  EXPECT_EQ(pane.listing()->index(1, 0).data(FileListing::IconRole).toString(), "icons/files/folder-docs.svg");
  EXPECT_TRUE(pane.listing()->index(4, 0).data(FileListing::LinkRole).toBool());
  pane.set_icon_style(FileIconStyle::Monochrome);
  EXPECT_EQ(pane.listing()->index(1, 0).data(FileListing::IconRole).toString(), "icons/folder.svg");
  EXPECT_EQ(pane.listing()->index(4, 0).data(FileListing::IconRole).toString(), "icons/folder-symlink.svg");
  pane.set_size_format(app::FileSizeFormat::Bytes);
  EXPECT_EQ(pane.listing()->index(6, 1).data().toString(), "5 B");
  // A dragged column stays between 20 and 1,200 pixels, and the listing keeps what it got.
  auto* header = pane.table()->horizontalHeader();
  for (auto [asked, kept] : {std::pair{5, 20}, std::pair{5000, 1200}, std::pair{150, 150}}) {
    header->resizeSection(1, asked);
    EXPECT_EQ(header->sectionSize(1), kept) << asked;
    EXPECT_EQ(pane.listing()->columns()[1].width, kept) << asked;
  }

  // Entering the unreadable folder fails; the rows and the history stay.
  host_.local->click_row("locked", SelectMode::Plain);
  if (::geteuid() != 0) {
    bool failed = false;
    pane.on_event = [&](PaneEvent e) { failed = failed || e == PaneEvent::LoadFailed; };
    app::ExplorerCommand open;
    open.kind = K::Open;
    open.side = PaneSide::Local;
    host_.run(open);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed; }, 5000));
    EXPECT_TRUE(pane.error());
    EXPECT_EQ(shown(pane).size(), 10u);
    EXPECT_FALSE(pane.history().can_go_back());
  }

  // A folder that is not there fails (a pane of a tab says it where its list stands, and its
  // status keeps the counts); the next load clears the failure as it starts.
  const auto status = [&] { return ui::find_element<QLabel>(&pane, "pane-status")->text().toStdString(); };
  ASSERT_TRUE(host_.load_local((root_ / "gone").string()));
  ASSERT_TRUE(pane.error());
  EXPECT_EQ(status(), "9 items · 1 hidden · 1 selected");
  bool cleared = false;
  pane.on_event = [&](PaneEvent e) { cleared = cleared || e == PaneEvent::ErrorChanged; };
  pane.spawn_listing_load(root_.string(), NavigationKind::Reload, host_.files);
  EXPECT_FALSE(pane.error());
  EXPECT_TRUE(cleared);
  EXPECT_EQ(status(), "9 items · 1 hidden · 1 selected") << "the shown folder's counts while the new one loads";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !testing::loading(pane); }, 5000));
  pane.on_event = nullptr;
}

// A running entry has a line for the file it transfers now, with that file's own progress;
// a stopped one has none. A single pane's card holds that line as its last, and keeps room
// for a bar only while it shows one.
TEST_F(FilePaneTest, TheQueueShowsTheFileBeingTransferred) {
  TransferQueue queue;
  (void)queue.push({TransferKind::Download, {"/srv/data"}, "/home/me"});
  ASSERT_NE(queue.take_next(), nullptr);
  const auto snapshot = [](ssh::sftp::TransferState state) {
    auto s = std::make_shared<ssh::sftp::ProgressSnapshot>();
    s->state = state;
    s->current_source = "/srv/data/big.bin";
    s->current_done = 512;
    s->current_size = 2048;
    s->total_bytes = 4096;
    return s;
  };
  for (const bool single : {false, true}) {
    TransferQueueView view(single ? 2 : 1, single, &host_);
    ASSERT_TRUE(queue.apply_snapshot(snapshot(ssh::sftp::TransferState::Transferring), std::nullopt));
    view.show_queue(queue, queue_buttons(queue, true), std::nullopt, FileSizeFormat::Bytes);
    auto* model = view.table()->model();
    const auto file_row = [&]() -> int {
      for (int r = 0; r < model->rowCount(); ++r)
        if (QueueRowsModel::kind(model->index(r, 0)) == QueueRowsModel::RowKind::File) return r;
      return -1;
    };
    const int row = file_row();
    auto* table = view.table();
    const auto card = [&] { return table->visualRect(model->index(0, QueueRowsModel::Source)).height(); };
    if (single) {
      // The card's own last line: selected and lit with it, and its height makes room for it.
      EXPECT_EQ(row, -1) << "no row of its own";
      EXPECT_TRUE(table->isColumnHidden(QueueRowsModel::Target)) << "a single pane draws a card";
      EXPECT_EQ(model->index(0, QueueRowsModel::Source).data(QueueRowsModel::kFileRole).toString(),
                "/srv/data/big.bin");
      EXPECT_EQ(card(), TransferQueueView::card_height(table->font(), true, true));
      EXPECT_GT(TransferQueueView::card_height(table->font(), true, true),
                TransferQueueView::card_height(table->font(), true, false));
      ASSERT_TRUE(queue.apply_snapshot(snapshot(ssh::sftp::TransferState::Stopped), std::nullopt));
      view.show_queue(queue, queue_buttons(queue, false), std::nullopt, FileSizeFormat::Bytes);
      EXPECT_FALSE(model->index(0, QueueRowsModel::Source).data(QueueRowsModel::kFileRole).isValid());
      EXPECT_EQ(card(), TransferQueueView::card_height(table->font(), false, false)) << "no room for a bar it lacks";
      continue;
    }
    ASSERT_EQ(row, 1) << "right under its entry";
    EXPECT_EQ(model->index(0, QueueRowsModel::Source).data(QueueRowsModel::kFileRole), QVariant());
    EXPECT_EQ(model->index(row, QueueRowsModel::Source).data().toString(), "/srv/data/big.bin");
    EXPECT_EQ(model->index(row, QueueRowsModel::Transferred).data().toString().toStdString(),
              format_size_detail(FileSizeFormat::Bytes, 512));
    EXPECT_EQ(model->index(row, QueueRowsModel::Progress).data().toString(), "25%");
    EXPECT_DOUBLE_EQ(model->index(row, QueueRowsModel::Progress).data(QueueRowsModel::kBarRole).toDouble(), 25.0);
    EXPECT_FALSE(view.table()->isColumnHidden(QueueRowsModel::Target)) << "the table keeps the destination";
    ASSERT_TRUE(queue.apply_snapshot(snapshot(ssh::sftp::TransferState::Stopped), std::nullopt));
    view.show_queue(queue, queue_buttons(queue, false), std::nullopt, FileSizeFormat::Bytes);
    EXPECT_EQ(file_row(), -1) << "a stopped batch transfers no file";
  }
}

// The bar of the file being transferred: what is still to go must stand apart from what is
// done in either theme (the dark one once drew both nearly white).
TEST_F(FilePaneTest, TheQueuesBarShowsItsShareInBothThemes) {
  TransferQueue queue;
  (void)queue.push({TransferKind::Upload, {"/home/me/big.bin"}, "/srv"});
  ASSERT_NE(queue.take_next(), nullptr);
  auto snapshot = std::make_shared<ssh::sftp::ProgressSnapshot>();
  snapshot->state = ssh::sftp::TransferState::Transferring;
  snapshot->current_source = "/home/me/big.bin";
  snapshot->current_done = 512;
  snapshot->current_size = 2048;
  snapshot->total_bytes = 2048;
  ASSERT_TRUE(queue.apply_snapshot(snapshot, std::nullopt));
  // The themes change the whole application: the tests after this one get it back as it was.
  const QPalette palette = qApp->palette();
  const QFont font = qApp->font();
  const QString sheet = qApp->styleSheet();
  shared::ThemeKit kit;
  for (const bool dark : {false, true}) {
    kit.switch_mode(dark);
    shared::apply_kit_to_qt(kit);
    TransferQueueView view(1, false, &host_);
    view.setGeometry(0, 0, 1000, 300);
    view.show();
    view.show_queue(queue, queue_buttons(queue, true), std::nullopt, FileSizeFormat::Bytes);
    QCoreApplication::processEvents();
    auto* table = view.table();
    ASSERT_EQ(QueueRowsModel::kind(table->model()->index(1, 0)), QueueRowsModel::RowKind::File);
    const QRect cell = table->visualRect(table->model()->index(1, QueueRowsModel::Progress));
    ASSERT_GT(cell.width(), 80);
    const QImage image = table->viewport()->grab().toImage();
    const double ratio = image.devicePixelRatio();
    const auto at = [&](int x) { return QColor(image.pixel(QPoint(x, cell.center().y() - 1) * ratio)); };
    // A quarter is done: the bar's start is filled, its middle still to go.
    const QColor done = at(cell.left() + shared::kit_style().px(0.75) + 3);
    const QColor to_go = at(cell.center().x());
    EXPECT_GT(std::abs(done.lightness() - to_go.lightness()), 100)
        << (dark ? "dark" : "light") << ": " << done.name().toStdString() << " against " << to_go.name().toStdString();
  }
  qApp->setStyleSheet(sheet);
  qApp->setFont(font);
  qApp->setPalette(palette);
}

// The Files tool's queue is narrow: its header keeps every button whole and lets the
// indicator's word go, which its tooltip still tells, rather than cutting the word off.
TEST_F(FilePaneTest, ANarrowQueueHeaderShowsItsIndicatorByIcon) {
  TransferQueue queue;
  (void)queue.push({TransferKind::Upload, {"/home/me/big.bin"}, "/srv"});
  QWidget sidebar;
  sidebar.resize(1000, 300);
  auto* view = new TransferQueueView(3, true, &sidebar);
  view->setGeometry(0, 0, 1000, 300);
  sidebar.show();
  view->show_queue(queue, queue_buttons(queue, true), TransferIndicator::Completed, FileSizeFormat::Bytes);
  QCoreApplication::processEvents();
  auto* header = ui::find_element(view, "transfer-queue-header");
  auto* indicator = ui::find_element(view, "queue-transfer-indicator-3");
  ASSERT_TRUE(header && indicator);
  const QString word = i18n::localize("explorer.transfer_indicator.completed");
  const auto shown_word = [&] {
    for (auto* label : indicator->findChildren<QLabel*>())
      if (label->isVisible() && !label->text().isEmpty()) return label->text();
    return QString();
  };
  EXPECT_EQ(shown_word(), word) << "with room, the word shows";
  view->setGeometry(0, 0, 280, 300);
  QCoreApplication::processEvents();
  EXPECT_LE(header->layout()->sizeHint().width(), header->width()) << "nothing is cut off";
  EXPECT_TRUE(shown_word().isEmpty());
  EXPECT_EQ(indicator->toolTip(), word);
  EXPECT_EQ(indicator->accessibleName(), word);
  view->show_queue(queue, queue_buttons(queue, true), TransferIndicator::Stopped, FileSizeFormat::Bytes);
  EXPECT_EQ(indicator->toolTip(), i18n::localize("explorer.transfer_indicator.stopped"));
  view->setGeometry(0, 0, 1000, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(shown_word(), i18n::localize("explorer.transfer_indicator.stopped")) << "the word comes back";
}

// A single pane's entry is a card: its second line names where the files go, and its
// chevron, on the first line, shows the item results.
TEST_F(FilePaneTest, ASinglePanesEntryIsACardThatNamesItsDestination) {
  const auto shot_of = [&](const std::string& target, std::vector<app::ExplorerCommand>* sent) {
    TransferQueue queue;
    const auto id = queue.push({TransferKind::Download, {"/srv/data"}, target});
    EXPECT_NE(queue.take_next(), nullptr);
    auto snapshot = std::make_shared<ssh::sftp::ProgressSnapshot>();
    snapshot->state = ssh::sftp::TransferState::Transferring;
    snapshot->total_bytes = 4096;
    EXPECT_TRUE(queue.apply_snapshot(snapshot, std::nullopt));
    TransferQueueView view(7, true, &host_);
    view.resize(360, 240);
    view.show();
    view.send = [sent](app::ExplorerCommand c) {
      if (sent) sent->push_back(std::move(c));
    };
    view.show_queue(queue, queue_buttons(queue, true), std::nullopt, FileSizeFormat::Bytes);
    auto* table = view.table();
    const QRect cell = table->visualRect(table->model()->index(0, QueueRowsModel::Source));
    const QRect first = TransferQueueView::card_first_line(cell, table->font());
    EXPECT_EQ(cell.height(), TransferQueueView::card_height(table->font(), true, false));
    EXPECT_GT(cell.height(), 3 * first.height() / 2) << "taller than one line";
    EXPECT_GT(cell.width(), 300) << "the card takes the width";
    EXPECT_EQ(table->model()->index(0, QueueRowsModel::Source).data(Qt::AccessibleTextRole).toString(),
              QString::fromStdString("/srv/data · " + target + " · 0%"))
        << "a reader hears what the card shows";
    const QImage image = table->viewport()->grab().toImage();
    const double ratio = image.devicePixelRatio();
    const auto band = [&](int top, int bottom) {
      return image.copy(QRect(QPoint(cell.left(), top) * ratio, QPoint(cell.right(), bottom) * ratio));
    };
    auto bands =
        std::pair{band(first.top(), first.bottom()), band(first.bottom() + 1, first.bottom() + first.height())};
    if (sent) {
      const QPoint chevron = TransferQueueView::chevron_rect(first).center();
      QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, chevron);
      const auto toggled = std::ranges::find_if(sent->begin(), sent->end(), [&](const app::ExplorerCommand& c) {
        return c.kind == app::ExplorerCommandKind::ToggleBatchResults;
      });
      EXPECT_NE(toggled, sent->end());
      if (toggled != sent->end()) {
        EXPECT_EQ(toggled->id, std::uint64_t(id));
      }
    }
    return bands;
  };
  std::vector<app::ExplorerCommand> sent;
  const auto [home_first, home_second] = shot_of("/home/me", &sent);
  const auto [tmp_first, tmp_second] = shot_of("/tmp/elsewhere/quite/far", nullptr);
  EXPECT_EQ(home_first, tmp_first) << "the source line is the same";
  EXPECT_NE(home_second, tmp_second) << "the line under it shows the destination";
}

// Both panes' column titles are drawn whole in every language and both themes, also after a
// switch while they are shown: "Permissions" is wider than its column's first width.
TEST_F(FilePaneTest, ThePanesColumnTitlesAreDrawnWholeInEveryLanguage) {
  // Room to widen the last column.
  host_.resize(2400, 700);
  host_.local->setGeometry(0, 0, 1200, 700);
  host_.remote->setGeometry(1200, 0, 1200, 700);
  host_.remote->set_connection(ConnectionState::Connected);
  host_.remote->apply_listing_result(host_.remote->begin_load(NavigationKind::Navigate), folder("/d", {"a"}));
  ASSERT_TRUE(host_.load_local(root_.string()));
  shared::testing::ThemeForATest themes;
  for (const bool dark : {false, true}) {
    themes.use(dark);
    for (const char* locale : {"en", "ja", "zh-CN", "en"}) {
      i18n::set_locale(locale);
      QApplication::processEvents();
      for (FilePane* pane : {host_.local, host_.remote}) {
        QHeaderView* header = pane->table()->horizontalHeader();
        // The last column stretches to the list's end.
        for (int c = 0; c + 1 < header->count(); ++c)
          EXPECT_TRUE(testsupport::title_drawn_whole(*header, c))
              << (pane->remote() ? "remote" : "local") << " column " << c << " in " << locale;
      }
    }
  }
  i18n::set_locale("en");
}

// Side by side in a wide window, at either font size, each list shows every column title
// whole: the name gives up its room before another column is cut by the list's edge.
TEST_F(FilePaneTest, ThePanesColumnTitlesAreWholeWhereTheListHasRoom) {
  host_.remote->set_connection(ConnectionState::Connected);
  host_.remote->apply_listing_result(host_.remote->begin_load(NavigationKind::Navigate), folder("/d", {"a"}));
  ASSERT_TRUE(host_.load_local(root_.string()));
  shared::testing::ThemeForATest themes;
  int roomy = 0;
  for (const float font : {14.0f, 18.0f}) {
    themes.use(false, font);
    for (const int width : {1280, 1600}) {
      host_.resize(width, 700);
      host_.local->setGeometry(0, 0, width / 2, 700);
      host_.remote->setGeometry(width / 2, 0, width / 2, 700);
      QApplication::processEvents();
      for (FilePane* pane : {host_.local, host_.remote}) {
        QHeaderView* header = pane->table()->horizontalHeader();
        SCOPED_TRACE(std::string(pane->remote() ? "remote" : "local") + " list at font " + std::to_string(int(font)) +
                     ", window " + std::to_string(width));
        // No room for them all once the name is down to its least.
        const bool room = header->length() <= header->viewport()->width();
        if (!room && header->sectionSize(0) <= std::max(header->sectionSizeHint(0), 130)) continue;
        ++roomy;
        EXPECT_TRUE(room) << header->length() << " px of columns in " << header->viewport()->width();
        for (int c = 0; c < header->count(); ++c)
          EXPECT_EQ(testsupport::drawn_in_section(*header, c),
                    header->model()->headerData(c, Qt::Horizontal).toString())
              << "column " << c << ", " << header->sectionSize(c) << " px";
      }
    }
  }
  EXPECT_GE(roomy, 6) << "lists with room for every title";
}

// A pane narrowed step by step, in Japanese, shows each labelled button of its second row
// whole or as its icon alone, never cut; the upload button sits inside a split button.
TEST_F(FilePaneTest, TheSecondRowsButtonsAreWholeOrIconsAtEveryWidth) {
  i18n::set_locale("ja");
  QApplication::processEvents();
  for (FilePane* pane : {host_.local, host_.remote}) {
    auto* button = ui::find_element<shared::Button>(pane, pane->remote() ? "download" : "upload");
    ASSERT_NE(button, nullptr);
    for (int width = 640; width >= 280; width -= 8) {
      pane->setGeometry(pane->x(), 0, width, 700);
      QApplication::processEvents();
      if (!button->text().isEmpty()) {
        EXPECT_GE(button->width(), button->sizeHint().width())
            << (pane->remote() ? "remote" : "local") << " pane " << width << " px wide";
      }
    }
    pane->setGeometry(pane->x(), 0, 600, 700);
  }
  i18n::set_locale("en");
}

// A drag from a row leaves no row of the list it left shaded as under the pointer: the
// drag eats the pointer's moves, so the list never sees the pointer go.
TEST_F(FilePaneTest, ADragLeavesNoRowShadedAsUnderThePointer) {
  FilePane& pane = remote_listing("/d", {"a", "b", "c"});
  shared::testing::ThemeForATest themes;
  themes.use(false);
  auto* table = pane.table();
  auto* vp = table->viewport();
  const auto name_rect = [&](int r) { return table->visualRect(pane.listing()->index(r, 0)); };
  // The name cell's colour at its right end, clear of the icon and the name.
  const auto shade = [&](int r) {
    return shared::testing::drawn_colour(vp, QPoint(name_rect(r).right() - 6, name_rect(r).center().y()));
  };
  const QRgb hover = shared::kit_style().color("table.hover.background").rgb();
  ASSERT_NE(shade(3), hover);
  QTest::mouseMove(vp, name_rect(3).center());
  ASSERT_EQ(shade(3), hover) << "the row under the pointer";
  QTest::mousePress(vp, Qt::LeftButton, {}, name_rect(1).center());
  QTest::mouseMove(vp, name_rect(2).center());
  QTest::mouseRelease(vp, Qt::LeftButton, {}, name_rect(2).center());
  QApplication::processEvents();
  EXPECT_NE(shade(2), hover) << "the row the drag left from";
  EXPECT_NE(shade(3), hover);
}

// The pointer shades only the name cell it is on: over another cell of the row nothing is
// shaded, that cell included.
TEST_F(FilePaneTest, OnlyTheNameUnderThePointerIsShaded) {
  FilePane& pane = remote_listing("/d", {"a", "b", "c"});
  shared::testing::ThemeForATest themes;
  for (const bool dark : {false, true}) {
    themes.use(dark);
    auto* table = pane.table();
    auto* vp = table->viewport();
    const int last = pane.listing()->columnCount() - 1;
    const auto rect = [&](int column) { return table->visualRect(pane.listing()->index(3, column)); };
    // A cell's colour at its right end, clear of its icon and text.
    const auto shade = [&](int column) {
      return shared::testing::drawn_colour(vp, QPoint(rect(column).right() - 3, rect(column).center().y()));
    };
    QEvent left(QEvent::Leave);
    QApplication::sendEvent(vp, &left);
    QApplication::processEvents();
    const QRgb plain_name = shade(0), plain_last = shade(last);
    for (int column = 1; column <= last; ++column) {
      const QRgb plain = shade(column);
      QTest::mouseMove(vp, rect(column).center());
      QApplication::processEvents();
      EXPECT_EQ(shade(column), plain) << "the cell under the pointer, column " << column << ", dark " << dark;
      EXPECT_EQ(shade(0), plain_name) << "the row's name, dark " << dark;
    }
    QTest::mouseMove(vp, rect(0).center());
    QApplication::processEvents();
    EXPECT_EQ(shade(0), shared::kit_style().color("table.hover.background").rgb()) << "dark " << dark;
    EXPECT_EQ(shade(last), plain_last) << "dark " << dark;
  }
}

// A change of language reaches an open pane at once: its toolbar, its status line, its
// column titles and the type names of its rows, and the transfer queue beside it.
// The queue's column titles are drawn whole in every language, also after a switch while
// the queue is shown; a title wider than its column widens it.
TEST_F(FilePaneTest, TheQueuesColumnTitlesAreDrawnWholeInEveryLanguage) {
  TransferQueueView queue(1, false, &host_);
  queue.resize(1000, 300);
  queue.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&queue));
  auto* header = queue.table()->horizontalHeader();
  const QPalette palette = qApp->palette();
  const QFont font = qApp->font();
  const QString sheet = qApp->styleSheet();
  shared::ThemeKit kit;
  for (const bool dark : {false, true}) {
    kit.switch_mode(dark);
    shared::apply_kit_to_qt(kit);
    for (const char* locale : {"en", "ja", "zh-CN", "en"}) {
      i18n::set_locale(locale);
      QApplication::processEvents();
      for (int c :
           {QueueRowsModel::Direction, QueueRowsModel::Transferred, QueueRowsModel::Time, QueueRowsModel::Speed})
        EXPECT_TRUE(testsupport::title_drawn_whole(*header, c)) << "column " << c << " in " << locale;
    }
  }
  qApp->setStyleSheet(sheet);
  qApp->setFont(font);
  qApp->setPalette(palette);
}

// A queue narrower than its columns (an SFTP tab beside a tool panel, the Files tool)
// draws each column title that shows whole inside its column, or shortened with "…" to
// what shows of the column, down to "…" alone in a column too narrow for any of it; never
// cut off by the column's or the queue's edge.
TEST_F(FilePaneTest, TheQueuesColumnTitlesAreWholeOrElidedAtEveryWidth) {
  shared::testing::ThemeForATest themes;
  for (const bool dark : {false, true}) {
    themes.use(dark);
    for (const bool single_pane : {false, true}) {
      TransferQueueView queue(1, single_pane, &host_);
      queue.resize(1000, 300);
      queue.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&queue));
      auto* header = queue.table()->horizontalHeader();
      for (const char* locale : {"en", "ja"}) {
        i18n::set_locale(locale);
        // The least a column shows that can hold "…" between its paddings.
        const int least =
            QFontMetrics(header->font()).horizontalAdvance(QStringLiteral("…")) + 2 * shared::kit_style().px(0.5) + 2;
        for (const int width : {1000, 760, 560, 420, 320, 240, 160, 120}) {
          queue.resize(width, 300);
          QApplication::processEvents();
          const auto texts = testsupport::drawn_texts(*header);
          const int end = header->viewport()->width();
          for (int c = 0; c < QueueRowsModel::Count; ++c) {
            const QString title = header->model()->headerData(c, Qt::Horizontal).toString();
            const int left = header->sectionViewportPosition(c);
            const int right = std::min(left + header->sectionSize(c), end);
            if (header->isSectionHidden(c) || title.isEmpty() || right - left < least) continue;
            SCOPED_TRACE(std::string(locale) + (dark ? " dark " : " light ") + (single_pane ? "single " : "") +
                         std::to_string(width) + " px, " + title.toStdString());
            // A title of several scripts is drawn in runs, one per font.
            QString text;
            double drawn_right = left;
            for (const auto& t : texts)
              if (t.box.center().x() >= left && t.box.center().x() < right) {
                text += t.text;
                drawn_right = std::max(drawn_right, t.box.right());
              }
            ASSERT_FALSE(text.isEmpty()) << "no title drawn in its column";
            EXPECT_TRUE(text == title || (text.endsWith(QStringLiteral("…")) && title.startsWith(text.chopped(1))))
                << '"' << text.toStdString() << '"';
            EXPECT_LE(drawn_right, right + 0.5) << "drawn past its column's visible end";
          }
        }
      }
    }
  }
  i18n::set_locale("en");
}

// What a cell of a table shows: the texts drawn with their middle in it, runs of several
// fonts joined, and whether every one of them stays inside the cell.
struct CellDrawing {
  QString text;
  bool inside = true;
};
CellDrawing drawn_in_cell(const std::vector<testsupport::DrawnText>& texts, const QRect& cell) {
  CellDrawing out;
  for (const auto& t : texts) {
    if (!cell.contains(t.box.center().toPoint())) continue;
    out.text += t.text;
    out.inside = out.inside && t.box.left() >= cell.left() - 0.5 && t.box.right() <= cell.right() + 1.5;
  }
  return out;
}
bool whole(const CellDrawing& drawn, const QString& value) {
  return drawn.inside && drawn.text == value;
}
// Whole, or shortened by one "…" at its end or in its middle.
bool whole_or_elided(const CellDrawing& drawn, const QString& value) {
  const qsizetype mark = drawn.text.indexOf(QStringLiteral("…"));
  const QString head = drawn.text.left(mark);
  const QString tail = drawn.text.mid(mark + 1);
  const bool elided = mark >= 0 && !tail.contains(QStringLiteral("…")) && value.startsWith(head) &&
                      value.endsWith(tail) && head.size() + tail.size() < value.size();
  return drawn.inside && (drawn.text == value || elided);
}

// A running download with long values: its bytes in full, hours left, and the file's line.
TransferQueue running_queue() {
  TransferQueue queue;
  (void)queue.push({TransferKind::Download, {"/srv/data"}, "/home/me"});
  (void)queue.take_next();
  auto snapshot = std::make_shared<ssh::sftp::ProgressSnapshot>();
  snapshot->state = ssh::sftp::TransferState::Transferring;
  snapshot->current_source = "/srv/data/big.bin";
  snapshot->bytes_done = 13'107'200;
  snapshot->total_bytes = 45'000'000'000;
  snapshot->current_done = 13'107'200;
  snapshot->current_size = 41'943'040;
  snapshot->speed = 1'048'576;
  (void)queue.apply_snapshot(snapshot, std::nullopt);
  return queue;
}

// The queue's values at a large font: each is drawn whole inside its cell or ends in "…",
// never cut by the cell's edge; what is whole at 14 px is whole at 18 px where the queue is
// wide enough; and the columns never grow past the queue, empty or not, so that no sideways
// scroll bar shows and Progress keeps its room.
TEST_F(FilePaneTest, TheQueuesValuesAreWholeOrElidedAtEveryFontSize) {
  const TransferQueue queue = running_queue();
  const TransferQueue empty;
  // (row, column) of the entry's and its file line's values.
  const std::pair<int, int> cells[] = {{0, QueueRowsModel::Transferred},
                                       {0, QueueRowsModel::Time},
                                       {0, QueueRowsModel::Speed},
                                       {1, QueueRowsModel::Transferred}};
  shared::testing::ThemeForATest themes;
  for (const char* locale : {"en", "ja"}) {
    i18n::set_locale(locale);
    for (const int width : {1240, 900}) {
      std::map<std::pair<int, int>, bool> whole_at_14;
      for (const float size : {14.0f, 18.0f}) {
        SCOPED_TRACE(std::string(locale) + ", " + std::to_string(width) + " px wide, font " +
                     std::to_string(int(size)));
        themes.use(false, size);
        TransferQueueView view(1, false, &host_);
        view.setGeometry(0, 0, width, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        auto* table = view.table();
        auto* header = table->horizontalHeader();
        for (const TransferQueue* shown : {&empty, &queue}) {
          view.show_queue(*shown, queue_buttons(*shown, true), std::nullopt, FileSizeFormat::Bytes);
          QApplication::processEvents();
          EXPECT_LE(header->length(), table->viewport()->width()) << "the columns fit the queue";
          EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
        }
        const auto texts = testsupport::drawn_texts(*table->viewport());
        for (const auto& [row, column] : cells) {
          const QString value = table->model()->index(row, column).data().toString();
          ASSERT_FALSE(value.isEmpty()) << row << ", " << column;
          const CellDrawing drawn = drawn_in_cell(texts, table->visualRect(table->model()->index(row, column)));
          EXPECT_TRUE(whole_or_elided(drawn, value))
              << '"' << drawn.text.toStdString() << "\" for \"" << value.toStdString() << '"';
          if (size == 14.0f) {
            whole_at_14[{row, column}] = whole(drawn, value);
          } else if (width == 1240 && whole_at_14[{row, column}]) {
            EXPECT_TRUE(whole(drawn, value))
                << '"' << drawn.text.toStdString() << "\" for \"" << value.toStdString() << "\", whole at 14 px";
          }
        }
      }
    }
  }
  i18n::set_locale("en");
}

// A file's size, type and date at a large font: each is drawn whole inside its cell and
// the pane or ends in "…" there, and what is whole at 14 px is whole at 18 px, in panes made
// at 18 px and in panes made at 14 px whose font then grew, wide and narrow ones.
TEST_F(FilePaneTest, AFilesSizeAndTypeAreWholeOrElidedAtEveryFontSize) {
  std::vector<ssh::sftp::RemoteEntry> entries;
  for (const auto& [name, size] : {std::pair<const char*, std::uint64_t>{"Pictures", 0},
                                   {"photo.jpeg", 41'943'040},
                                   {"disk.iso", 6'442'450'944},
                                   {"notes.gz", 9'437'184}}) {
    ssh::sftp::RemoteEntry e;
    e.name = name;
    e.size = size;
    e.modified = 1'734'567'890;
    e.kind = size == 0 ? ssh::sftp::FileKind::Directory : ssh::sftp::FileKind::File;
    entries.push_back(e);
  }
  const PackedRows rows = listing_rows("/d", std::move(entries));
  const auto load = [&rows](Host& host, int pane_width) {
    host.local->setGeometry(0, 0, pane_width, 700);
    host.remote->setGeometry(pane_width, 0, pane_width, 700);
    host.show();
    for (FilePane* pane : {host.local, host.remote}) {
      FolderListing shown;
      shown.path = "/d";
      shown.rows = rows;
      pane->set_connection(ConnectionState::Connected);
      pane->apply_listing_result(pane->begin_load(NavigationKind::Navigate), std::move(shown));
    }
    // The columns widen once the header has taken its font.
    QApplication::processEvents();
    QApplication::processEvents();
  };
  // Each shown value, keyed by side, column and row, and whether it is drawn whole.
  using Cells = std::map<std::string, bool>;
  const auto check = [](Host& host, Cells& whole_at_14, bool at_14) {
    for (FilePane* pane : {host.local, host.remote}) {
      auto* table = pane->table();
      const auto texts = testsupport::drawn_texts(*table->viewport());
      const auto* model = pane->listing();
      for (int c = 0; c < model->columnCount(); ++c) {
        const std::string& key = model->columns()[std::size_t(c)].key;
        if (key != "size" && key != "type" && key != "modified") continue;
        for (int r = 0; r < model->rowCount(); ++r) {
          const QString value = model->index(r, c).data().toString();
          if (value.isEmpty()) continue;
          // What the pane shows of the cell: the list scrolls sideways to the rest.
          const QRect cell = table->visualRect(model->index(r, c));
          const QRect shown = cell & table->viewport()->rect();
          // Too little of it shows for even a "…" between its paddings.
          const int least = 2 * shared::kit_style().px(kCellPaddingRem) +
                            QFontMetrics(table->font()).horizontalAdvance(QStringLiteral("…"));
          if (shown.width() < least) continue;
          const std::string at = std::string(pane->remote() ? "remote " : "local ") + key + " " +
                                 model->index(r, 0).data(FileListing::NameRole).toString().toStdString();
          SCOPED_TRACE(at);
          const CellDrawing drawn = drawn_in_cell(texts, shown);
          EXPECT_TRUE(whole_or_elided(drawn, value))
              << '"' << drawn.text.toStdString() << "\" for \"" << value.toStdString() << "\" in " << shown.width()
              << " of " << cell.width() << " px";
          if (at_14) {
            whole_at_14[at] = whole(drawn, value);
          } else if (whole_at_14[at] && shown == cell) {
            EXPECT_TRUE(whole(drawn, value))
                << '"' << drawn.text.toStdString() << "\" for \"" << value.toStdString() << "\", whole at 14 px";
          }
        }
      }
    }
  };
  shared::testing::ThemeForATest themes;
  for (const char* locale : {"en", "ja"}) {
    for (const int pane_width : {600, 420, 300}) {
      SCOPED_TRACE(std::string(locale) + ", panes " + std::to_string(pane_width) + " px wide");
      i18n::set_locale(locale);
      themes.use(false, 14.0f);
      Cells whole_at_14;
      Host grown;
      load(grown, pane_width);
      check(grown, whole_at_14, true);
      themes.use(false, 18.0f);
      QApplication::processEvents();
      {
        SCOPED_TRACE("made at 14 px");
        check(grown, whole_at_14, false);
      }
      Host made;
      load(made, pane_width);
      SCOPED_TRACE("made at 18 px");
      check(made, whole_at_14, false);
    }
  }
  i18n::set_locale("en");
}

// A narrowed pane's status stays one line: drawn whole where it fits, else ending in "…",
// never wrapped under itself nor cut by the pane's edge.
TEST_F(FilePaneTest, ANarrowedPanesStatusStaysOneLine) {
  ASSERT_TRUE(host_.load_local(root_.string()));
  FilePane& pane = *host_.local;
  pane.select_all();
  auto* status = ui::find_element<QLabel>(&pane, "pane-status");
  ASSERT_NE(status, nullptr);
  shared::testing::ThemeForATest themes;
  for (const char* locale : {"en", "ja"}) {
    i18n::set_locale(locale);
    for (const float size : {14.0f, 18.0f}) {
      themes.use(false, size);
      int one_line = 0;
      for (const int width : {600, 200}) {
        SCOPED_TRACE(std::string(locale) + ", font " + std::to_string(int(size)) + ", " + std::to_string(width) +
                     " px");
        pane.setGeometry(0, 0, width, 700);
        QApplication::processEvents();
        const QString full = status->text();
        ASSERT_FALSE(full.isEmpty());
        const auto texts = testsupport::drawn_texts(*status);
        ASSERT_FALSE(texts.empty());
        QString drawn;
        for (const auto& t : texts) {
          drawn += t.text;
          EXPECT_NEAR(t.box.center().y(), texts.front().box.center().y(), 1.0) << "one line";
          EXPECT_GE(t.box.left(), -0.5);
          EXPECT_LE(status->mapTo(&pane, QPoint(int(t.box.right()), 0)).x(), pane.width() + 1) << "inside the pane";
        }
        if (width == 600) {
          one_line = status->height();
        } else {
          EXPECT_EQ(status->height(), one_line) << "no taller when narrowed";
        }
        const bool elided = drawn.endsWith(QStringLiteral("…")) && full.startsWith(drawn.chopped(1));
        EXPECT_TRUE(drawn == full || elided) << '"' << drawn.toStdString() << "\" for \"" << full.toStdString() << '"';
        if (width == 600) {
          EXPECT_EQ(drawn, full) << "whole where it fits";
        }
      }
    }
  }
  pane.setGeometry(0, 0, 600, 700);
  i18n::set_locale("en");
}

TEST_F(FilePaneTest, AChangeOfLanguageReachesAnOpenPaneAndItsQueue) {
  ASSERT_TRUE(host_.load_local(root_.string()));
  FilePane& pane = *host_.local;
  TransferQueueView queue(1, false, &host_);
  int asked_again = 0;
  queue.retranslated = [&] { ++asked_again; };
  const auto status = [&] { return ui::find_element<QLabel>(&pane, "pane-status")->text(); };
  struct Case {
    const char* what;
    std::function<QString()> shown;
    std::function<QString()> wanted;
  };
  const Case cases[] = {
      {"up button", [&] { return ui::find_element<QWidget>(&pane, "up")->toolTip(); },
       [] { return i18n::localize("explorer.command.up") + " (Backspace)"; }},
      {"upload button", [&] { return ui::find_element<shared::Button>(&pane, "upload")->accessibleName(); },
       [] { return i18n::localize("explorer.command.upload"); }},
      {"new menu", [&] { return ui::find_element<shared::Button>(&pane, "new")->text().trimmed(); },
       [] { return i18n::localize("explorer.command.new"); }},
      {"status line", status,
       [] {
         return i18n::localize(i18n::plural_key("explorer.status.items", 9), {{"count", "9"}}) + " · " +
                i18n::localize(i18n::plural_key("explorer.status.hidden", 1), {{"count", "1"}});
       }},
      {"type column", [&] { return pane.listing()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(); },
       [] { return i18n::localize("explorer.column.type"); }},
      {"a folder's type", [&] { return pane.listing()->index(1, 2).data().toString(); },
       [] { return i18n::localize("explorer.kind.folder"); }},
      {"queue's stop button", [&] { return ui::find_element<QWidget>(&queue, "cancel-transfer")->accessibleName(); },
       [] { return i18n::localize("explorer.queue.stop"); }},
      {"follow tick box", [&] { return ui::find_element<shared::Checkbox>(&pane, "follow-terminal")->label(); },
       [] { return i18n::localize("explorer.follow.label"); }},
  };
  const QString english_status = status();
  for (const char* locale : {"ja", "zh-CN", "en"}) {
    i18n::set_locale(locale);
    QCoreApplication::processEvents();
    for (const auto& c : cases) EXPECT_EQ(c.shown(), c.wanted()) << c.what << " in " << locale;
  }
  EXPECT_EQ(status(), english_status);
  EXPECT_EQ(asked_again, 3);
}

// A folder typed in full in the folder list's search closes the list on Enter, listed or
// not (where it goes: workspace_file_panes_test.cpp).
TEST_F(FilePaneTest, AFullPathTypedInTheFolderSearchClosesTheList) {
  ASSERT_TRUE(host_.load_local(root_.string()));
  FilePane& pane = *host_.local;
  auto* select = ui::find_element<shared::SearchSelect>(&pane, "path-select");
  ASSERT_NE(select, nullptr);
  const std::string docs = (fs::canonical(root_) / "Docs").string();
  for (const std::string& typed : {docs, std::string("~")}) {
    select->open_popup();
    ASSERT_NE(shared::testing::search_input(*select), nullptr);
    QTest::keyClicks(shared::testing::search_input(*select), QString::fromStdString(typed));
    QTest::keyClick(shared::testing::search_input(*select), Qt::Key_Return);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shared::testing::popup(*select), nullptr) << "the list closed";
  }
}

// An embedded pane has nowhere else to tell a failed load: its status says it, in the error
// colour, until a load succeeds.
TEST_F(FilePaneTest, AnEmbeddedPaneShowsItsLoadErrorInTheStatus) {
  FilePane& pane = *host_.remote;
  pane.set_embedded(true, false);
  pane.set_connection(ConnectionState::Connected);
  auto* status = ui::find_element<QLabel>(&pane, "pane-status");
  const auto failed = pane.begin_load(NavigationKind::Navigate);
  pane.apply_listing_result(failed, std::unexpected(std::string("permission denied")));
  EXPECT_EQ(status->text(), "permission denied");
  EXPECT_EQ(status->property("kitTone").toString(), "danger");
  const auto loaded = pane.begin_load(NavigationKind::Navigate);
  pane.apply_listing_result(loaded, folder("/srv", {"a", "b"}));
  EXPECT_EQ(status->text(), "2 items");
  EXPECT_EQ(status->property("kitTone").toString(), "muted");
}

// The Files tool is narrow and a load error is long: the status shows all of it, over as
// many lines as it takes, beside the Follow switch, rather than cutting off the reason.
TEST_F(FilePaneTest, AnEmbeddedPanesLoadErrorIsShownWholeWhenThePaneIsNarrow) {
  QWidget sidebar;
  sidebar.resize(260, 500);
  auto* pane = new FilePane(PaneSide::Remote, 1, "/", &sidebar);
  pane->set_embedded(true, false);
  pane->set_follow_toggle(true);
  pane->set_connection(ConnectionState::Connected);
  pane->setGeometry(0, 0, 260, 500);
  sidebar.show();
  const auto failed = pane->begin_load(NavigationKind::Navigate);
  pane->apply_listing_result(
      failed,
      std::unexpected(std::string("Couldn’t read the folder: the server answered status 3: Permission denied")));
  QCoreApplication::processEvents();
  auto* status = ui::find_element<QLabel>(pane, "pane-status");
  auto* follow = ui::find_element<QWidget>(pane, "follow-terminal");
  ASSERT_TRUE(status && follow && follow->isVisible());
  const QRect room = status->contentsRect();
  const QRect needed =
      status->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10000), int(Qt::TextWordWrap), status->text());
  EXPECT_LE(needed.width(), room.width());
  EXPECT_LE(needed.height(), room.height()) << "every line of the error has room";
  EXPECT_LE(status->geometry().right(), follow->geometry().left()) << "beside the switch, not under it";
}

TEST_F(FilePaneTest, RemoteHalfKeepsOnlyTheNewestAnswerAndShowsReadingAfterTheDelay) {
  FilePane& pane = *host_.remote;
  const auto placeholder = [&] { return ui::find_element<QLabel>(&pane, "list-placeholder")->text().toStdString(); };
  const auto status = [&] { return ui::find_element<QLabel>(&pane, "pane-status")->text().toStdString(); };
  EXPECT_EQ(placeholder(), "Connecting to SFTP…");
  pane.set_connection(ConnectionState::Connecting);
  EXPECT_EQ(status(), "Connecting to SFTP…");
  pane.set_connection(ConnectionState::Connected);
  const auto first = pane.begin_load(NavigationKind::Navigate);
  const auto second = pane.begin_load(NavigationKind::Navigate);
  pane.apply_listing_result(first, folder("/old", {"stale"}));
  EXPECT_TRUE(testing::loading(pane)) << "an older answer is dropped";
  pane.apply_listing_result(second, folder("/", {".x"}));
  EXPECT_EQ(pane.path(), "/");
  EXPECT_EQ(placeholder(), "Only hidden files");
  EXPECT_TRUE(ui::find_element(&pane, "list-placeholder")->isVisible());

  const auto third = pane.begin_load(NavigationKind::Navigate);
  EXPECT_EQ(placeholder(), "Only hidden files") << "the old rows' text stays for a moment";
  ASSERT_TRUE(QTest::qWaitFor([&] { return placeholder() == "Reading folder…"; }, 3000));
  EXPECT_EQ(status(), "Reading folder…");
  pane.apply_listing_result(third, std::unexpected(std::string("permission denied")));
  // A pane of a tab says it where the list stands: its status keeps the counts.
  EXPECT_EQ(status(), "0 items · 1 hidden");
  EXPECT_EQ(pane.path(), "/") << "a failed load keeps the folder";

  // A reload of the same folder keeps what is still there; another folder clears it.
  const auto g = pane.begin_load(NavigationKind::Navigate);
  pane.apply_listing_result(g, folder("/srv", {"a", "b", "c"}));
  pane.click_row("a", SelectMode::Plain);
  pane.click_row("c", SelectMode::Toggle);
  const auto reload = pane.begin_load(NavigationKind::Reload);
  pane.apply_listing_result(reload, folder("/srv", {"b", "c"}));
  EXPECT_EQ(pane.selected_names(), std::vector<std::string>{"c"});
  EXPECT_EQ(explorer::testing::back(pane.history()), std::vector<std::string>{"/"});
  // The name "c" stands in both folders, "b" only in the first; neither stays selected,
  // and nothing counts as selected in the status line or for Delete.
  pane.click_row("b", SelectMode::Plain);
  pane.click_row("c", SelectMode::Toggle);
  const auto elsewhere = pane.begin_load(NavigationKind::Navigate);
  pane.apply_listing_result(elsewhere, folder("/opt", {"c", "d"}));
  EXPECT_TRUE(testing::selection(pane).empty());
  EXPECT_EQ(pane.selected_count(), 0u);
  EXPECT_FALSE(pane.cursor_entry());
  EXPECT_EQ(ui::find_element<QLabel>(&pane, "pane-status")->text().toStdString(), "2 items");
  pane.set_pending_selection("x");
  const auto other = pane.begin_load(NavigationKind::Navigate);
  pane.apply_listing_result(other, folder("/srv/x/..", {"x", "y"}));
  EXPECT_EQ(pane.selected_names(), std::vector<std::string>{"x"});
}

// A listing's rows are made and arranged on the background executor: an answer overtaken
// by a newer load meanwhile is dropped, and a filter or sort chosen meanwhile holds.
TEST_F(FilePaneTest, ListingsArrangedInTheBackgroundDropStaleAnswersAndFollowTheView) {
  FilePane& pane = *host_.remote;
  pane.set_connection(ConnectionState::Connected);
  const auto entries = [](std::vector<std::string> names) {
    std::vector<ssh::sftp::RemoteEntry> out;
    for (auto& n : names) {
      ssh::sftp::RemoteEntry e;
      e.kind = n.ends_with("/") ? ssh::sftp::FileKind::Directory : ssh::sftp::FileKind::File;
      if (n.ends_with("/")) n.pop_back();
      e.name = n;
      out.push_back(std::move(e));
    }
    return out;
  };
  const auto settle = [] {
    ASSERT_TRUE(base::Executor::shared().wait_idle(std::chrono::seconds(5)));
    QCoreApplication::processEvents();
  };
  const auto first = pane.begin_load(NavigationKind::Navigate);
  pane.take_listing(first, "/old", entries({"stale"}));
  const auto second = pane.begin_load(NavigationKind::Navigate);
  pane.take_listing(second, "/srv", entries({"b", "a", ".c", "d/"}));
  pane.set_show_hidden(true);
  pane.listing()->sort_by_column(0, SortDirection::Descending);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !testing::loading(pane); }, 5000));
  settle();
  EXPECT_EQ(pane.path(), "/srv");
  EXPECT_EQ(shown(pane), (std::vector<std::string>{"..", "d", "b", "a", ".c"}));
  EXPECT_EQ(explorer::testing::back(pane.history()), std::vector<std::string>{})
      << "the stale answer left no step behind";

  // Rows that were selected survive a reload arranged the same way.
  pane.click_row("a", SelectMode::Plain);
  const auto reload = pane.begin_load(NavigationKind::Reload);
  pane.take_listing(reload, "/srv", entries({"a", "e"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !testing::loading(pane); }, 5000));
  EXPECT_EQ(shown(pane), (std::vector<std::string>{"..", "e", "a"}));
  EXPECT_EQ(pane.selected_names(), std::vector<std::string>{"a"});

  // The same names read again keep every selected one; in a listing of as many rows, a
  // name that went goes from the selection too.
  pane.click_row("e", SelectMode::Toggle);
  const auto again = pane.begin_load(NavigationKind::Reload);
  pane.take_listing(again, "/srv", entries({"a", "e"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !testing::loading(pane); }, 5000));
  EXPECT_EQ(pane.selected_names(), (std::vector<std::string>{"e", "a"}));
  const auto renamed = pane.begin_load(NavigationKind::Reload);
  pane.take_listing(renamed, "/srv", entries({"a", "f"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !testing::loading(pane); }, 5000));
  EXPECT_EQ(pane.selected_names(), std::vector<std::string>{"a"});
  EXPECT_EQ(pane.selected_count(), 1u);
}

// A file being opened shows in the status line only after a moment, so a quick open never
// flickers; a newer one takes its place and clearing gives the counts back.
TEST_F(FilePaneTest, OpeningMarkShowsAfterAMomentAndGoesWhenCleared) {
  ASSERT_TRUE(host_.load_local(root_.string()));
  FilePane& pane = *host_.local;
  const auto status = [&] { return ui::find_element<QLabel>(&pane, "pane-status")->text().toStdString(); };
  const std::string counts = status();
  pane.schedule_opening("b.txt");
  EXPECT_EQ(status(), counts);
  pane.clear_opening();
  // Past the moment the mark waits for: the time is the point.
  QTest::qWait(400);
  EXPECT_EQ(status(), counts) << "an open that ended in time shows nothing";
  pane.schedule_opening("b.txt");
  pane.schedule_opening("A.md");
  ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "Opening A.md\u2026"; }, 3000)) << status();
  pane.clear_opening();
  EXPECT_EQ(status(), counts);
}

// The pane follows the published settings of its own side only.
TEST_F(FilePaneTest, FollowsThePublishedHiddenFlagSizeFormatAndIconStyle) {
  settings::AppContext context;
  FilePane pane(PaneSide::Remote, 1, "");
  pane.set_connection(ConnectionState::Connected);
  follow_app_values(pane, context);
  FolderListing f = folder("/d", {".dot", "src/"});
  std::vector<FileEntry> rows = unpack_rows(f.rows);
  rows.back().size = 5;
  f.rows = pack_rows(rows);
  pane.apply_listing_result(pane.begin_load(NavigationKind::Navigate), std::move(f));
  EXPECT_EQ(shown(pane), (std::vector<std::string>{"..", "src"}));
  context.show_hidden_files.publish({true, false});
  EXPECT_EQ(shown(pane).size(), 2u) << "the local side's flag";
  context.show_hidden_files.publish({false, true});
  EXPECT_EQ(shown(pane), (std::vector<std::string>{"..", "src", ".dot"}));
  context.file_size_format.publish(settings::FileSizeFormat::Bytes);
  EXPECT_EQ(pane.listing()->index(2, 1).data().toString(), "0 B");
  context.file_icon_style.publish(settings::FileIconStyle::Monochrome);
  EXPECT_EQ(pane.listing()->index(1, 0).data(FileListing::IconRole).toString(), "icons/folder.svg");
  context.file_icon_style.publish(settings::FileIconStyle::Color);
  EXPECT_EQ(pane.listing()->index(1, 0).data(FileListing::IconRole).toString(), "icons/files/folder-src.svg");
}

TEST_F(FilePaneTest, ToolbarPerSideAndFlags) {
  const auto visible = [](FilePane* p, const char* id) {
    auto* w = ui::find_element(p, id);
    return w && w->isVisibleTo(p);
  };
  struct Case {
    const char* what;
    bool remote, embedded, no_transfers;
    std::vector<const char*> shown, hidden;
  } cases[] = {
      {"local tab pane",
       false,
       false,
       false,
       {"upload-menu", "bookmarks", "up", "hidden-files"},
       {"find-files", "download", "choose-files"}},
      {"remote tab pane", true, false, false, {"find-files", "download", "bookmarks"}, {"upload-menu", "choose-files"}},
      {"embedded remote", true, true, false, {"choose-files", "download"}, {"find-files"}},
      {"local files tool", false, true, true, {"delete", "new"}, {"bookmarks", "upload-menu", "download"}},
  };
  for (const auto& c : cases) {
    FilePane pane(c.remote ? PaneSide::Remote : PaneSide::Local, 1, "/");
    pane.set_embedded(c.embedded, c.no_transfers);
    for (auto id : c.shown) EXPECT_TRUE(visible(&pane, id)) << c.what << ": " << id;
    for (auto id : c.hidden) EXPECT_FALSE(visible(&pane, id)) << c.what << ": " << id;
  }
  // At the root "up" and "root" are off; with no selection the selection commands too.
  FilePane& pane = remote_listing("/", {"a", "b"});
  const auto enabled = [&](const char* id) { return ui::find_element(&pane, id)->isEnabled(); };
  EXPECT_FALSE(enabled("up"));
  EXPECT_FALSE(enabled("root"));
  EXPECT_FALSE(enabled("delete"));
  EXPECT_FALSE(enabled("download"));
  pane.click_row("a", SelectMode::Plain);
  pane.click_row("b", SelectMode::Toggle);
  EXPECT_TRUE(enabled("delete"));
  EXPECT_TRUE(enabled("download"));
  EXPECT_FALSE(enabled("rename")) << "two selected";
  pane.set_connection(ConnectionState::Connecting);
  EXPECT_FALSE(enabled("refresh")) << "nothing to reload yet";
  EXPECT_FALSE(enabled("find-files"));
  EXPECT_TRUE(enabled("hidden-files"));
  pane.set_connection(ConnectionState::NotConnected);
  EXPECT_TRUE(enabled("refresh")) << "a lost connection says so when asked";
}

// Each toolbar button's tooltip names the key that its list binds to the same command on
// the same side; choosing files has no key, and the accessible name is the name alone.
TEST_F(FilePaneTest, ToolbarTooltipsNameTheirListsKeys) {
  struct Case {
    bool remote;
    const char* id;
    const char* tip;
  } cases[] = {
      {true, "bookmarks", "Open folder or bookmark… (Ctrl+O)"},
      {true, "up", "Parent folder (Backspace)"},
      {true, "root", "Root folder (Ctrl+\\)"},
      {true, "home", "Home folder (Ctrl+H)"},
      {true, "refresh", "Refresh (Ctrl+R)"},
      {true, "back", "Back (Alt+Left)"},
      {true, "forward", "Forward (Alt+Right)"},
      {true, "hidden-files", "Show hidden files (Ctrl+Alt+H)"},
      {true, "find-files", "Find files… (Ctrl+F)"},
      {true, "choose-files", "Choose files to upload…"},
      {true, "download", "Download the selected items (F5)"},
      {true, "delete", "Delete (F8)"},
      {true, "rename", "Rename… (F2)"},
      {true, "properties", "Properties… (F9)"},
      {false, "upload", "Upload the selected items (F5)"},
      {false, "refresh", "Refresh (Ctrl+R)"},
      {false, "hidden-files", "Show hidden files (Ctrl+Alt+H)"},
  };
  for (const auto& c : cases) {
    FilePane* pane = c.remote ? host_.remote : host_.local;
    auto* button = ui::find_element<QWidget>(pane, c.id);
    ASSERT_NE(button, nullptr) << c.id;
    EXPECT_EQ(button->toolTip().toStdString(), c.tip) << c.id << (c.remote ? " remote" : " local");
    EXPECT_FALSE(button->accessibleName().contains('(')) << c.id << ": " << button->accessibleName().toStdString();
  }
}

// A drag as the window's platform hands it over: into the window, then over the widget at
// each point, which Qt's own routing finds; each move says whether a drop there is taken.
class WindowDrag {
 public:
  WindowDrag(QWidget& window, const QMimeData& data) : window_(*window.windowHandle()), data_(data) {}
  ~WindowDrag() { leave(); }
  bool over(QWidget* widget, QPoint at) {
    const QPoint p = window_.mapFromGlobal(widget->mapToGlobal(at));
    if (!inside_) {
      QDragEnterEvent enter(p, Qt::CopyAction, &data_, Qt::LeftButton, {});
      QApplication::sendEvent(&window_, &enter);
      inside_ = true;
    }
    QDragMoveEvent move(p, Qt::CopyAction, &data_, Qt::LeftButton, {});
    QApplication::sendEvent(&window_, &move);
    return move.isAccepted() && move.dropAction() != Qt::IgnoreAction;
  }
  bool over(QWidget* widget) { return over(widget, widget->rect().center()); }
  void leave() {
    if (!inside_) return;
    QDragLeaveEvent leave;
    QApplication::sendEvent(&window_, &leave);
    inside_ = false;
  }

 private:
  QWindow& window_;
  const QMimeData& data_;
  bool inside_ = false;
};

// The list's colour below its rows, as drawn.
QColor list_colour(const FilePane& pane) {
  QWidget* vp = pane.table()->viewport();
  return shared::testing::drawn_colour(vp, QPoint(vp->width() / 2, vp->height() - 10));
}

QMimeData* entries_of(const char* mime, const std::vector<std::string>& paths) {
  auto* data = new QMimeData;
  QByteArray bytes;
  for (const auto& p : paths) bytes.append(p.c_str(), qsizetype(p.size() + 1));
  data->setData(mime, bytes);
  return data;
}

// The box beside the pointer, if one shows.
QLabel* drag_box() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "file-drag-preview" && w->isVisible()) return qobject_cast<QLabel*>(w);
  return nullptr;
}

// Files from a file manager: only the remote pane's list takes them, and while they are
// over it it takes the theme's drop colour; its toolbar, path bar and status row take
// nothing. Before the pane is connected the list still shows them welcome but a drop there
// is not taken; the local list never takes them.
TEST_F(FilePaneTest, OnlyTheRemoteListTakesFilesAndShowsThemWelcome) {
  FilePane& remote = *host_.remote;
  remote.set_connection(ConnectionState::Connected);
  remote.set_actions_enabled(true);
  remote.apply_listing_result(remote.begin_load(NavigationKind::Navigate), folder("/srv", {"sub/", "a"}));
  ASSERT_TRUE(host_.load_local(root_.string()));
  host_.local->set_actions_enabled(true);
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString((root_ / "b.txt").string()))});
  shared::testing::ThemeForATest themes;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    themes.use(dark);
    const QColor idle = shared::kit_style().color("list.background");
    const QColor welcome = shared::kit_style().color("accent.background");
    ASSERT_NE(idle, welcome);
    EXPECT_EQ(list_colour(remote), idle);
    WindowDrag drag(host_, files);
    for (const char* id : {"refresh", "remote-path", "pane-status"}) {
      EXPECT_FALSE(drag.over(ui::find_element(&remote, id))) << id;
      EXPECT_EQ(list_colour(remote), idle) << id;
    }
    const QWidget* vp = remote.table()->viewport();
    EXPECT_TRUE(drag.over(remote.table()->viewport(), QPoint(vp->width() / 2, vp->height() - 10)));
    EXPECT_EQ(list_colour(remote), welcome);
    EXPECT_FALSE(drag.over(ui::find_element(&remote, "pane-status")));
    EXPECT_EQ(list_colour(remote), idle) << "gone with the drag";
    EXPECT_FALSE(drag.over(host_.local->table()->viewport()));
    EXPECT_EQ(list_colour(*host_.local), idle);

    remote.set_actions_enabled(false);
    EXPECT_FALSE(drag.over(remote.table()->viewport())) << "not while it connects";
    EXPECT_EQ(list_colour(remote), welcome);
    drag.leave();
    EXPECT_EQ(list_colour(remote), idle);
    remote.set_actions_enabled(true);
  }
}

// Entries dragged from one pane show a box saying what a drop would start only over the
// other pane's list, and only once that pane could start it; anywhere else no box shows.
TEST_F(FilePaneTest, TheDragBoxShowsOnlyOverTheListThatTakesTheDrop) {
  FilePane& remote = *host_.remote;
  FilePane& local = *host_.local;
  remote.set_connection(ConnectionState::Connected);
  remote.set_actions_enabled(true);
  remote.apply_listing_result(remote.begin_load(NavigationKind::Navigate), folder("/srv", {"sub/", "a"}));
  ASSERT_TRUE(host_.load_local(root_.string()));
  local.set_actions_enabled(true);
  shared::testing::ThemeForATest themes;
  themes.use(false);
  const QColor idle = shared::kit_style().color("list.background");
  const QColor welcome = shared::kit_style().color("accent.background");

  std::unique_ptr<QMimeData> one_local(entries_of(kLocalEntriesMime, {(root_ / "b.txt").string()}));
  one_local->setUrls({QUrl::fromLocalFile(QString::fromStdString((root_ / "b.txt").string()))});
  {
    WindowDrag drag(host_, *one_local);
    EXPECT_FALSE(drag.over(local.table()->viewport())) << "its own pane";
    EXPECT_EQ(drag_box(), nullptr);
    ASSERT_TRUE(drag.over(remote.table()->viewport()));
    ASSERT_NE(drag_box(), nullptr);
    EXPECT_EQ(drag_box()->text(), "Upload 1 item");
    EXPECT_EQ(list_colour(remote), welcome);
    for (const char* id : {"refresh", "remote-path", "pane-status"}) {
      EXPECT_FALSE(drag.over(ui::find_element(&remote, id))) << id;
      EXPECT_EQ(drag_box(), nullptr) << id;
    }
    ASSERT_TRUE(drag.over(remote.table()->viewport()));
    EXPECT_NE(drag_box(), nullptr);
    drag.leave();
    EXPECT_EQ(drag_box(), nullptr) << "gone when the drag leaves the window";
  }
  std::unique_ptr<QMimeData> three_remote(entries_of(kRemoteEntriesMime, {"/srv/sub", "/srv/a", "/srv/b"}));
  {
    WindowDrag drag(host_, *three_remote);
    EXPECT_FALSE(drag.over(remote.table()->viewport())) << "its own pane";
    EXPECT_EQ(drag_box(), nullptr);
    ASSERT_TRUE(drag.over(local.table()->viewport()));
    ASSERT_NE(drag_box(), nullptr);
    EXPECT_EQ(drag_box()->text(), "Download 3 items");
  }
  // While the remote side connects its list neither takes the entries nor looks as if.
  remote.set_actions_enabled(false);
  {
    WindowDrag drag(host_, *one_local);
    EXPECT_FALSE(drag.over(remote.table()->viewport()));
    EXPECT_EQ(drag_box(), nullptr);
    EXPECT_EQ(list_colour(remote), idle);
  }
  // In Japanese the one entry takes the text for many, the only one it has.
  remote.set_actions_enabled(true);
  i18n::set_locale("ja");
  {
    WindowDrag drag(host_, *one_local);
    ASSERT_TRUE(drag.over(remote.table()->viewport()));
    ASSERT_NE(drag_box(), nullptr);
    EXPECT_EQ(drag_box()->text(), QString::fromUtf8("1 個の項目をアップロード"));
  }
  i18n::set_locale("en");
}

// The Files tool's pane is narrow: its labelled transfer buttons give up their labels rather
// than being cut off, and take them back when there is room.
TEST_F(FilePaneTest, ANarrowPaneShowsItsTransferButtonsByIcon) {
  // A sidebar gives its pane a width of its own, below what the toolbar asks for.
  QWidget sidebar;
  sidebar.resize(1000, 400);
  auto* pane = new FilePane(PaneSide::Remote, 1, "/", &sidebar);
  pane->set_embedded(true, false);
  auto* download = ui::find_element<QPushButton>(pane, "download");
  auto* choose = ui::find_element<QPushButton>(pane, "choose-files");
  ASSERT_TRUE(download && choose);
  const QString label = i18n::localize("explorer.command.download");
  pane->setGeometry(0, 0, 1000, 400);
  sidebar.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(download->text().trimmed(), label);
  pane->setGeometry(0, 0, 260, 400);
  QCoreApplication::processEvents();
  EXPECT_TRUE(download->text().trimmed().isEmpty());
  EXPECT_TRUE(choose->text().trimmed().isEmpty());
  EXPECT_EQ(download->accessibleName(), label);
  auto* row = ui::find_element(pane, "pane-actions");
  EXPECT_LE(row->layout()->sizeHint().width(), row->width()) << "nothing is cut off";
  pane->setGeometry(0, 0, 1000, 400);
  QCoreApplication::processEvents();
  EXPECT_EQ(download->text().trimmed(), label);
}

// Down to the width a Files tool has in the tool sidebar at its least (220 px) every button of a Files tool's second row
// is whole or its icon alone, in English and Japanese, on either side; "New" included, which
// then says what it is in its tip.
TEST_F(FilePaneTest, TheSecondRowFitsTheSidebarsLeastWidth) {
  for (const char* language : {"en", "ja"}) {
    i18n::set_locale(language);
    for (const PaneSide side : {PaneSide::Remote, PaneSide::Local}) {
      QWidget sidebar;
      sidebar.resize(1000, 400);
      auto* pane = new FilePane(side, 1, "/", &sidebar);
      pane->set_embedded(true, side == PaneSide::Local);
      sidebar.show();
      auto* row = ui::find_element(pane, "pane-actions");
      auto* fresh = ui::find_element<shared::Button>(pane, "new");
      ASSERT_TRUE(row && fresh);
      const QString label = i18n::localize("explorer.command.new");
      for (int width = 360; width >= 200; width -= 4) {
        pane->setGeometry(0, 0, width, 400);
        QCoreApplication::processEvents();
        SCOPED_TRACE(std::string(language) + (side == PaneSide::Remote ? " remote " : " local ") +
                     std::to_string(width) + " px");
        EXPECT_LE(row->layout()->sizeHint().width(), row->width()) << "nothing is cut off";
        EXPECT_GE(fresh->width(), fresh->sizeHint().width()) << fresh->text().toStdString();
        if (fresh->text().trimmed().isEmpty()) {
          EXPECT_EQ(fresh->toolTip(), label) << "its icon alone says what it is";
        } else {
          EXPECT_TRUE(fresh->toolTip().isEmpty()) << "the label says it";
        }
      }
    }
  }
  i18n::set_locale("en");
}

// A pane short of room for its first row (a large font, a narrow split) used to lay the
// bookmark and folder buttons over the folder list; now the buttons give way to the more
// menu and the list narrows, and where not even its least is left the list gives way too.
TEST_F(FilePaneTest, AShortFirstRowHidesTheFolderListRatherThanOverlapIt) {
  QWidget holder;
  holder.resize(1000, 400);
  auto* pane = new FilePane(PaneSide::Remote, 1, "/", &holder);
  auto* select = ui::find_element<QWidget>(pane, "path-select");
  auto* bookmarks = ui::find_element<QWidget>(pane, "bookmarks-menu");
  auto* row = ui::find_element<QWidget>(pane, "pane-toolbar");
  ASSERT_TRUE(select && bookmarks && row);
  pane->setGeometry(0, 0, 1000, 400);
  holder.show();
  QCoreApplication::processEvents();
  ASSERT_TRUE(select->isVisible());
  EXPECT_LE(select->geometry().right(), bookmarks->geometry().left());
  pane->setGeometry(0, 0, 380, 400);
  QCoreApplication::processEvents();
  EXPECT_TRUE(select->isVisible());
  EXPECT_LE(select->geometry().right(), bookmarks->geometry().left());
  EXPECT_TRUE(ui::find_element<QWidget>(pane, "pane-overflow")->isVisible());
  pane->setGeometry(0, 0, 160, 400);
  QCoreApplication::processEvents();
  EXPECT_FALSE(select->isVisible());
  pane->setGeometry(0, 0, 1000, 400);
  QCoreApplication::processEvents();
  EXPECT_TRUE(select->isVisible());
  EXPECT_LE(select->geometry().right(), bookmarks->geometry().left());
}

// A pane short of room keeps its folder list, narrowed: a folder longer than the list is
// drawn shortened with "…", ending before the list's chevron, not cut off under it.
TEST_F(FilePaneTest, ANarrowedFolderListEndsItsFolderInAnEllipsis) {
  QWidget holder;
  holder.resize(1000, 400);
  auto* pane = new FilePane(PaneSide::Remote, 1, "/", &holder);
  auto* select = ui::find_element<shared::SearchSelect>(pane, "path-select");
  ASSERT_NE(select, nullptr);
  shared::testing::ThemeForATest themes;
  themes.use(false);
  pane->setGeometry(0, 0, 1000, 400);
  holder.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
  const std::string path = "/srv/a-folder-with-a-rather-long-name/and-another-one-below-it";
  pane->apply_listing_result(pane->begin_load(NavigationKind::Navigate), folder(path, {"a"}));
  QApplication::processEvents();
  ASSERT_TRUE(select->selected().has_value());
  const QString shown = select->items()[std::size_t(*select->selected())];
  pane->setGeometry(0, 0, 300, 400);
  QApplication::processEvents();
  ASSERT_TRUE(select->isVisible()) << "the list narrows rather than give way";
  ASSERT_LT(select->width(), select->sizeHint().width()) << "the list is short of room";
  QString drawn;
  double drawn_right = 0;
  for (const auto& t : testsupport::drawn_texts(*select)) {
    drawn += t.text;
    drawn_right = std::max(drawn_right, t.box.right());
  }
  EXPECT_TRUE(drawn.endsWith(QStringLiteral("…")) && shown.startsWith(drawn.chopped(1)))
      << '"' << drawn.toStdString() << "\" for " << shown.toStdString();
  EXPECT_LE(drawn_right, select->width() - shared::select_chevron_room() + 0.5) << "drawn under its chevron";
}

// Before a remote pane has a folder, its folder list shows only the placeholder. In a pane
// as wide as each of the two in a window of its default size beside the hosts list, it is
// drawn whole in every language and theme; in narrower panes and a larger font it is whole
// or gives way, also right after a switch of language while shown.
TEST_F(FilePaneTest, TheFolderListsPlaceholderIsWholeOrGivesWay) {
  constexpr int kDefaultPaneWidth = 520;
  QWidget holder;
  holder.resize(kDefaultPaneWidth, 400);
  auto* pane = new FilePane(PaneSide::Remote, 1, "", &holder);
  auto* select = ui::find_element<QWidget>(pane, "path-select");
  ASSERT_NE(select, nullptr);
  holder.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
  shared::testing::ThemeForATest themes;
  const auto whole_or_hidden = [&](const std::string& where) {
    if (select->isVisible()) {
      EXPECT_TRUE(testsupport::text_drawn_whole(*select, shared::select_chevron_room())) << where;
    }
  };
  for (const float size : {14.0f, 18.0f}) {
    for (const bool dark : {false, true}) {
      themes.use(dark, size);
      for (const char* locale : {"en", "ja", "zh-CN", "en"}) {
        const std::string where =
            std::string(locale) + (dark ? " dark" : " light") + " in " + std::to_string(int(size)) + " px at ";
        i18n::set_locale(locale);
        QApplication::processEvents();
        whole_or_hidden(where + std::to_string(pane->width()) + " px, just switched");
        // The last width stays for the next language's switch: one where English fits,
        // Japanese does not.
        for (const int width : {kDefaultPaneWidth, 420, 480}) {
          pane->setGeometry(0, 0, width, 400);
          QApplication::processEvents();
          if (width == kDefaultPaneWidth && size == 14.0f) {
            EXPECT_TRUE(select->isVisible()) << where << width;
          }
          whole_or_hidden(where + std::to_string(width));
        }
      }
    }
  }
  i18n::set_locale("en");
}

// A list that gave way to its long placeholder comes back once a folder, shorter, is
// chosen in it: a choice may be cut where the row is short, down to 8 rem. The buttons
// give way before the list, so the pane is narrowed until the list gives way too.
TEST_F(FilePaneTest, AFolderListThatGaveWayToItsPlaceholderComesBackWithAFolder) {
  QWidget holder;
  holder.resize(500, 400);
  auto* pane = new FilePane(PaneSide::Remote, 1, "", &holder);
  auto* select = ui::find_element<QWidget>(pane, "path-select");
  ASSERT_NE(select, nullptr);
  shared::testing::ThemeForATest themes;
  themes.use(false);
  i18n::set_locale("ja");
  pane->setGeometry(0, 0, 500, 400);
  holder.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
  QApplication::processEvents();
  for (int width = 500; width > 100 && select->isVisible(); width -= 4) {
    pane->setGeometry(0, 0, width, 400);
    QApplication::processEvents();
  }
  ASSERT_FALSE(select->isVisible()) << "the placeholder alone is wider than the room";
  const auto load = pane->begin_load(NavigationKind::Navigate);
  pane->apply_listing_result(load, folder("/srv", {"a"}));
  QApplication::processEvents();
  EXPECT_TRUE(select->isVisible());
  i18n::set_locale("en");
}

TEST_F(FilePaneTest, MouseClicksMarqueeAndHeaderSort) {
  FilePane& pane = *host_.remote;
  pane.set_connection(ConnectionState::Connected);
  pane.apply_listing_result(pane.begin_load(NavigationKind::Navigate), folder("/d", {"a", "b", "c", "d"}));
  auto* table = pane.table();
  auto* vp = table->viewport();
  const auto row_point = [&](int r) { return table->visualRect(pane.listing()->index(r, 0)).center(); };
  QTest::mouseClick(vp, Qt::LeftButton, {}, row_point(1));
  QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, row_point(3));
  EXPECT_EQ(pane.selected_names(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(marked(pane), (std::vector<std::string>{"a", "b", "c"}));
  QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, row_point(2));
  EXPECT_EQ(pane.selected_names(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(marked(pane), (std::vector<std::string>{"a", "c"}));
  // A reload keeps them, marked over the new rows.
  pane.apply_listing_result(pane.begin_load(NavigationKind::Reload), folder("/d", {"a", "b", "c", "d"}));
  EXPECT_EQ(marked(pane), (std::vector<std::string>{"a", "c"}));
  // A click below the rows clears; with Shift it keeps.
  const QPoint below(row_point(4).x(), vp->height() - 5);
  QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, below);
  EXPECT_EQ(pane.selected_names().size(), 2u);
  QTest::mouseClick(vp, Qt::LeftButton, {}, below);
  EXPECT_TRUE(pane.selected_names().empty());
  EXPECT_TRUE(marked(pane).empty());
  // A marquee from below the rows up to "b" takes b, c, d and never "..".
  QTest::mousePress(vp, Qt::LeftButton, {}, below);
  for (int y = below.y(); y > row_point(2).y(); y -= 10) {
    QMouseEvent move(QEvent::MouseMove, QPointF(below.x(), y), vp->mapToGlobal(QPointF(below.x(), y)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
  }
  QTest::mouseRelease(vp, Qt::LeftButton, {}, row_point(2));
  EXPECT_EQ(pane.selected_names(), (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_FALSE(ui::find_element(&pane, "selection-rectangle")->isVisible());

  // Header clicks: descending, ascending, unsorted; the indicator follows.
  auto* header = table->horizontalHeader();
  const QPoint name_header(header->sectionViewportPosition(0) + 10, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, name_header);
  EXPECT_EQ(shown(pane), (std::vector<std::string>{"..", "d", "c", "b", "a"}));
  EXPECT_TRUE(header->isSortIndicatorShown());
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, name_header);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, name_header);
  EXPECT_FALSE(header->isSortIndicatorShown());
  EXPECT_EQ(shown(pane), (std::vector<std::string>{"..", "a", "b", "c", "d"}));
  // A double click on a row takes it as the cursor (and opens it:
  // workspace_file_panes_test.cpp).
  QTest::mouseDClick(vp, Qt::LeftButton, {}, row_point(1));
  EXPECT_EQ(testing::selection(pane).cursor, "a");
}

// A header dragged by the pointer to another place moves the listing's column there: the
// header's sections stay in the listing's order, the width and the sort go with the column,
// a click on its header still sorts by it, and a reload keeps the order.
TEST_F(FilePaneTest, DraggingAHeaderMovesTheColumn) {
  FilePane& pane = remote_listing("/d", {"a", "b", "c"});
  auto* table = pane.table();
  auto* header = table->horizontalHeader();
  auto* hv = header->viewport();
  const auto keys = [&] {
    std::string out;
    for (const Column& c : pane.listing()->columns()) out += (out.empty() ? "" : " ") + c.key;
    return out;
  };
  const auto titles_shown = [&] {
    std::string out;
    for (int v = 0; v < header->count(); ++v)
      out +=
          (out.empty() ? "" : " ") +
          pane.listing()->headerData(header->logicalIndex(v), Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
    return out;
  };
  const auto names_in = [&](int column) {
    std::vector<std::string> out;
    for (int r = 0; r < pane.listing()->rowCount(); ++r)
      out.push_back(pane.listing()->index(r, column).data(Qt::DisplayRole).toString().toStdString());
    return out;
  };
  const auto at = [&](int visual, int dx) {
    return QPoint(header->sectionViewportPosition(header->logicalIndex(visual)) + dx, header->height() / 2);
  };
  const auto drag = [&](QPoint from, QPoint to) {
    QTest::mousePress(hv, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step) {
      const QPointF p = from + (to - from) * (step / 10.0);
      QMouseEvent move(QEvent::MouseMove, p, hv->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(hv, &move);
    }
    QTest::mouseRelease(hv, Qt::LeftButton, {}, to);
  };
  QTest::mouseClick(hv, Qt::LeftButton, {}, at(0, 10));
  ASSERT_EQ(names_in(0), (std::vector<std::string>{"..", "c", "b", "a"}));
  header->resizeSection(3, 130);

  // "Name" dropped past the middle of "Modified" lands there.
  drag(at(0, 10), at(2, header->sectionSize(2) - 5));
  EXPECT_EQ(keys(), "size modified name rights owner");
  EXPECT_EQ(titles_shown(), "Size Modified Name Permissions Owner");
  for (int v = 0; v < header->count(); ++v) EXPECT_EQ(header->logicalIndex(v), v) << v;
  EXPECT_EQ(names_in(2), (std::vector<std::string>{"..", "c", "b", "a"})) << "still sorted by name";
  EXPECT_TRUE(header->isSortIndicatorShown());
  EXPECT_EQ(header->sortIndicatorSection(), 2);
  EXPECT_EQ(header->sectionSize(3), 130) << "Permissions kept its width";
  EXPECT_EQ(pane.listing()->columns()[3].width, 130);
  // The name cell is the row wherever its column stands.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(pane.listing()->index(1, 2)).center());
  EXPECT_EQ(pane.selected_names(), std::vector<std::string>{"c"});
  QTest::mouseClick(hv, Qt::LeftButton, {}, at(2, 10));
  EXPECT_EQ(names_in(2), (std::vector<std::string>{"..", "a", "b", "c"}));

  // To the last place, through the header's own move; a reload keeps the order.
  header->moveSection(0, 4);
  EXPECT_EQ(keys(), "modified name rights owner size");
  EXPECT_EQ(titles_shown(), "Modified Name Permissions Owner Size");
  pane.apply_listing_result(pane.begin_load(NavigationKind::Reload), folder("/d", {"a", "b", "c"}));
  EXPECT_EQ(keys(), "modified name rights owner size");
  EXPECT_EQ(names_in(1), (std::vector<std::string>{"..", "a", "b", "c"}));
}

TEST_F(FilePaneTest, MenusOnRowsAndBackground) {
  FilePane& pane = *host_.remote;
  pane.set_connection(ConnectionState::Connected);
  pane.apply_listing_result(pane.begin_load(NavigationKind::Navigate), folder("/d", {"f.txt", "sub/"}));
  auto* vp = pane.table()->viewport();
  const auto open_menu = [&](QPoint at) -> QMenu* {
    QTest::mousePress(vp, Qt::RightButton, {}, at);
    QMenu* menu = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 2000));
    return menu;
  };
  const auto ids = [](QMenu* m) {
    std::vector<std::string> out;
    for (auto* a : m->actions())
      if (!a->isSeparator() && !a->objectName().isEmpty()) out.push_back(a->objectName().toStdString());
    return out;
  };
  QMenu* menu = open_menu(pane.table()->visualRect(pane.listing()->index(2, 0)).center());
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->objectName(), "file-menu");
  EXPECT_EQ(pane.selected_names(), std::vector<std::string>{"f.txt"}) << "a right press selects an unselected row";
  const auto row_ids = ids(menu);
  EXPECT_NE(std::find(row_ids.begin(), row_ids.end(), "edit"), row_ids.end());
  EXPECT_EQ(std::find(row_ids.begin(), row_ids.end(), "preview"), row_ids.end()) << "a text file has no preview";
  menu->close();
  menu = open_menu(QPoint(20, vp->height() - 5));
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->objectName(), "folder-menu");
  menu->close();
  // A right press on a row of a multi-selection changes nothing: not the set, not the cursor.
  pane.click_row("f.txt", SelectMode::Plain);
  pane.click_row("sub", SelectMode::Toggle);
  ASSERT_EQ(testing::selection(pane).cursor, "sub");
  menu = open_menu(pane.table()->visualRect(pane.listing()->index(2, 0)).center());
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->objectName(), "file-menu");
  EXPECT_EQ(pane.selected_names(), (std::vector<std::string>{"sub", "f.txt"}));
  EXPECT_EQ(testing::selection(pane).cursor, "sub");
  menu->close();
  // By keyboard: the menu key opens the cursor row's menu.
  pane.click_row("sub", SelectMode::Plain);
  QTest::keyClick(pane.table(), Qt::Key_Menu);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 2000));
  EXPECT_EQ(menu->objectName(), "file-menu");
  menu->close();
}

// Each menu's entries in order: "-" a separator, "(off)" disabled, "*" checked, a
// submenu as "id[...]", a heading as "#".
std::string entries(const QMenu& menu) {
  std::string out;
  for (auto* a : menu.actions()) {
    if (!out.empty()) out += " ";
    if (a->isSeparator()) {
      out += "-";
      continue;
    }
    if (a->objectName().isEmpty() && qobject_cast<QWidgetAction*>(a)) {
      out += "#";
      continue;
    }
    out += a->objectName().toStdString();
    if (a->menu()) {
      out += "[" + entries(*a->menu()) + "]";
      continue;
    }
    if (a->isChecked()) out += "*";
    if (!a->isEnabled()) out += "(off)";
  }
  return out;
}

// The menus of a remote pane in a tab, by what they were opened on; a pane operation
// under way turns off what would start another.
TEST_F(FilePaneTest, MenusListTheirEntriesPerContext) {
  FilePane& pane = *host_.remote;
  pane.set_connection(ConnectionState::Connected);
  pane.set_home("/home/u");
  pane.apply_listing_result(pane.begin_load(NavigationKind::Navigate),
                            folder("/d", {"a.txt", "b.png", "c.svg", "sub/"}));
  QApplication::clipboard()->setText("not a file");
  auto* vp = pane.table()->viewport();
  auto* header = pane.table()->horizontalHeader();
  const auto row_at = [&](const char* name) {
    for (int r = 0; r < pane.listing()->rowCount(); ++r)
      if (pane.listing()->index(r, 0).data(FileListing::NameRole).toString() == name)
        return pane.table()->visualRect(pane.listing()->index(r, 0)).center();
    return QPoint();
  };
  const auto popup = [](auto open) -> std::string {
    open();
    QMenu* menu = nullptr;
    if (!QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; },
                         2000))
      return "no menu";
    std::string out = menu->objectName().toStdString() + ": " + entries(*menu);
    menu->close();
    return out;
  };
  const auto on_list = [&](QPoint at) { return popup([&] { QTest::mousePress(vp, Qt::RightButton, {}, at); }); };
  const auto on_header = [&](int column) {
    return popup([&] { header->customContextMenuRequested(QPoint(header->sectionViewportPosition(column) + 5, 5)); });
  };
  const std::string go = "go-menu[up root home - back(off) forward(off)] refresh";
  const std::string file_tail = "transfer(off) copy-path - delete rename - properties";
  struct Case {
    const char* what;
    std::function<std::string()> open;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a text file", [&] { return on_list(row_at("a.txt")); }, "file-menu: edit open-with-default - " + file_tail},
      {"a picture", [&] { return on_list(row_at("b.png")); }, "file-menu: preview open-with-default - " + file_tail},
      {"an SVG, text and picture", [&] { return on_list(row_at("c.svg")); },
       "file-menu: edit preview open-with-default - " + file_tail},
      {"a folder", [&] { return on_list(row_at("sub")); }, "file-menu: " + file_tail},
      {"the empty list", [&] { return on_list(QPoint(vp->width() - 10, vp->height() - 5)); },
       "folder-menu: " + go + " show-hidden find-files - paste(off) - add-bookmark - new-menu[new-folder new-file]"},
      {"the size header", [&] { return on_header(1); },
       "size-menu: # size-format-bytes size-format-kilobytes* size-format-short"},
      {"the name header", [&] { return on_header(0); }, "no menu"},
      {"the path bar",
       [&] {
         return popup([&] {
           auto* bar = ui::find_element<QWidget>(&pane, "remote-path");
           bar->customContextMenuRequested(QPoint(2, 2));
         });
       },
       "path-menu: " + go + " - add-bookmark copy-folder-path - open-directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.open(), c.expected) << c.what;

  // The editor's entry follows the setting; two files are no single file.
  pane.set_external_editor_set(true);
  EXPECT_EQ(on_list(row_at("a.txt")), "file-menu: edit edit-externally open-with-default - " + file_tail);
  pane.click_row("b.png", SelectMode::Toggle);
  EXPECT_EQ(on_list(row_at("b.png")), "file-menu: transfer(off) copy-path - delete rename(off) - properties");

  pane.set_operation_running(true);
  EXPECT_EQ(on_list(row_at("b.png")), "file-menu: transfer(off) copy-path - delete(off) rename(off) - properties(off)");
  EXPECT_EQ(on_list(QPoint(vp->width() - 10, vp->height() - 5)),
            "folder-menu: " + go +
                " show-hidden find-files - paste(off) - add-bookmark - new-menu[new-folder(off) new-file(off)]");
  for (const char* id : {"delete", "rename", "properties", "new"})
    EXPECT_FALSE(ui::find_element<QWidget>(&pane, id)->isEnabled()) << id;
  pane.set_operation_running(false);
  EXPECT_TRUE(ui::find_element<QWidget>(&pane, "new")->isEnabled());
}

// A marquee held below the list scrolls it and takes the rows it passes.
TEST_F(FilePaneTest, MarqueeScrollsWhileThePointerIsBelowTheList) {
  FilePane& pane = *host_.remote;
  pane.set_connection(ConnectionState::Connected);
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) names.push_back("f" + std::to_string(1000 + i));
  pane.apply_listing_result(pane.begin_load(NavigationKind::Navigate), folder("/many", names));
  auto* vp = pane.table()->viewport();
  const QPoint start(vp->width() - 20, pane.table()->visualRect(pane.listing()->index(3, 0)).center().y());
  const auto move_to = [&](QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), vp->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
  };
  // Pressed on a row's far cell: the name cell starts a drag, another column a marquee.
  QTest::mousePress(vp, Qt::LeftButton, {}, start);
  move_to(start + QPoint(0, 30));
  move_to(QPoint(start.x(), vp->height() + 40));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane.table()->verticalScrollBar()->value() > 200; }, 5000));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(start.x(), vp->height() + 40));
  const auto selected = pane.selected_names();
  ASSERT_FALSE(selected.empty());
  EXPECT_EQ(selected.front(), "f1002");
  EXPECT_GT(selected.size(),
            static_cast<std::size_t>(vp->height() / pane.table()->verticalHeader()->defaultSectionSize()));
}

// A drag that no row takes draws the marquee: from "..", and from any row of the compact
// listing (the Files tool), whose rows carry no entries; with Ctrl or Shift it adds to the
// rows selected before. A row of the full listing carries its entries instead.
TEST_F(FilePaneTest, ADragFromARowThatCarriesNoEntriesDrawsTheMarquee) {
  shared::testing::ThemeForATest themes;
  themes.use(false);
  FilePane& full = remote_listing("/d", {"a", "b", "c", "d"});
  FilePane& compact = *host_.local;
  compact.set_embedded(true, false);
  compact.apply_listing_result(compact.begin_load(NavigationKind::Navigate), folder("/d", {"a", "b", "c", "d"}));
  const QColor fill = shared::kit_style().color("table.active.background");
  const QColor edge = shared::kit_style().color("table.active.border", shared::kit_style().color("ring"));
  ASSERT_NE(fill.rgb(), edge.rgb());
  const auto name_at = [](FilePane& pane, int row) {
    return pane.table()->visualRect(pane.listing()->index(row, 0)).center();
  };
  const auto drag_to = [](QWidget* vp, QPoint at, Qt::KeyboardModifiers held) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), vp->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton, held);
    QApplication::sendEvent(vp, &move);
  };
  struct Case {
    const char* what;
    FilePane* pane;
    std::vector<std::string> before;
    Qt::KeyboardModifiers held;
    int from, to;  // rows, 0 being ".."
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {"from \"..\" down to b", &full, {"d"}, {}, 0, 2, {"a", "b"}},
      {"from \"..\" with Ctrl keeps d", &full, {"d"}, Qt::ControlModifier, 0, 1, {"a", "d"}},
      {"from a compact row down", &compact, {}, {}, 1, 3, {"a", "b", "c"}},
      {"from a compact row up, with Shift", &compact, {"d"}, Qt::ShiftModifier, 2, 1, {"a", "b", "d"}},
      {"from a compact row of a selection, replacing it", &compact, {"a", "b", "c"}, {}, 2, 3, {"b", "c"}},
  };
  for (const Case& c : cases) {
    FilePane& pane = *c.pane;
    auto* vp = pane.table()->viewport();
    auto* band = ui::find_element<QWidget>(&pane, "selection-rectangle");
    ASSERT_NE(band, nullptr);
    pane.clear_selection();
    for (const auto& name : c.before) pane.click_row(name, SelectMode::Toggle);
    const QPoint from = name_at(pane, c.from), to = name_at(pane, c.to) + QPoint(40, 0);
    QTest::mousePress(vp, Qt::LeftButton, c.held, from);
    drag_to(vp, (from + to) / 2, c.held);
    drag_to(vp, to, c.held);
    ASSERT_TRUE(band->isVisible()) << c.what;
    // Drawn in the selected rows' fill, edged like the cursor row.
    const QImage drawn = vp->grab().toImage();
    const QRect r = band->geometry();
    ASSERT_GT(r.width(), 4) << c.what;
    EXPECT_EQ(QColor(drawn.pixel(r.left(), r.center().y())).rgb(), edge.rgb()) << c.what;
    EXPECT_EQ(QColor(drawn.pixel(r.center().x(), r.top() + 1)).rgb(), fill.rgb()) << c.what;
    EXPECT_EQ(pane.findChild<QDrag*>(), nullptr) << c.what << ": no entries dragged";
    QTest::mouseRelease(vp, Qt::LeftButton, c.held, to);
    EXPECT_FALSE(band->isVisible()) << c.what;
    EXPECT_EQ(pane.selected_names(), c.after) << c.what;
    EXPECT_EQ(marked(pane), c.after) << c.what;
  }

  // A click there still selects as it did: the compact row alone.
  QTest::mouseClick(compact.table()->viewport(), Qt::LeftButton, {}, name_at(compact, 2));
  EXPECT_EQ(compact.selected_names(), std::vector<std::string>{"b"});

  // A row of the full listing is the drag's source: it carries the row, and no rectangle.
  auto* vp = full.table()->viewport();
  full.clear_selection();
  QTest::mousePress(vp, Qt::LeftButton, {}, name_at(full, 1));
  drag_to(vp, name_at(full, 3), {});
  auto* drag = full.findChild<QDrag*>();
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(drag->mimeData()->data(kRemoteEntriesMime), QByteArray("/d/a", 5));
  EXPECT_FALSE(ui::find_element(&full, "selection-rectangle")->isVisible());
  QTest::mouseRelease(vp, Qt::LeftButton, {}, name_at(full, 3));
  EXPECT_EQ(full.selected_names(), std::vector<std::string>{"a"});
}

// Another folder shows from its top; the same folder read again stays where it was.
TEST_F(FilePaneTest, AnotherFolderShowsFromItsTop) {
  FilePane& pane = *host_.remote;
  pane.set_connection(ConnectionState::Connected);
  const auto names = [](const std::string& stem) {
    std::vector<std::string> out;
    for (int i = 0; i < 200; ++i) out.push_back(stem + std::to_string(1000 + i));
    return out;
  };
  pane.apply_listing_result(pane.begin_load(NavigationKind::Navigate), folder("/many", names("f")));
  QScrollBar* bar = pane.table()->verticalScrollBar();
  bar->setValue(bar->maximum() / 2);
  ASSERT_GT(bar->value(), 0);
  const int kept = bar->value();
  pane.apply_listing_result(pane.begin_load(NavigationKind::Reload), folder("/many", names("f")));
  EXPECT_EQ(bar->value(), kept);
  pane.apply_listing_result(pane.begin_load(NavigationKind::Navigate), folder("/other", names("g")));
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(FilePaneTest, BookmarksMenuReadsTheHostsBookmarksOfItsSideEachTimeItOpens) {
  host::HostStore store(hosts::empty_hosts_data());
  hosts::HostInput web;
  web.name = "web";
  web.address = "h.example";
  const auto id = store.update([&](hosts::HostData& d) { return hosts::add_host(d, web); });
  ASSERT_TRUE(id);
  const auto add = [&](hosts::Side side, std::string path) {
    store.update([&](hosts::HostData& d) { return hosts::add_bookmark(d, *id, side, std::move(path)); });
  };
  add(hosts::Side::Local, "/srv/b");
  add(hosts::Side::Local, "/srv/a");
  add(hosts::Side::Remote, "/only/remote");
  ASSERT_TRUE(host_.load_local(root_.string()));
  FilePane& pane = *host_.local;
  const std::string here = pane.path();
  pane.set_actions_enabled(true);
  follow_host_bookmarks(pane, store, *id);
  const auto open = [&] {
    ui::find_element<QAbstractButton>(&pane, "bookmarks-menu-arrow")->click();
    QMenu* menu = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 2000));
    return menu;
  };
  // Each entry as "id text", checked ones with a "*", separators as "-".
  const auto items = [](QMenu* menu) {
    std::vector<std::string> out;
    for (auto* a : menu->actions())
      out.push_back(a->isSeparator() ? "-"
                                     : a->objectName().toStdString() + " " + a->text().toStdString() +
                                           (a->isChecked() ? "*" : "") + (a->isEnabled() ? "" : " (off)"));
    return out;
  };
  // What the entries send the explorer, which runs them (workspace_file_panes_test.cpp).
  const auto command = [&](K kind, std::optional<std::string> path) {
    app::ExplorerCommand c;
    c.kind = kind;
    c.side = PaneSide::Local;
    c.path = std::move(path);
    return c;
  };

  QMenu* menu = open();
  ASSERT_TRUE(menu);
  EXPECT_EQ(items(menu), (std::vector<std::string>{"bookmark-item /srv/b", "bookmark-item /srv/a", "-",
                                                   "bookmark-add Add path to bookmarks"}))
      << "the store's order, this side's only";
  menu->close();
  const auto go = command(K::GoTo, "/srv/a");

  // Adding the folder shown: it shows checked at the next opening, with "Remove".
  ASSERT_TRUE(host_.load_local(here));
  menu = open();
  ASSERT_TRUE(menu);
  menu->close();
  EXPECT_TRUE(run_bookmark_command(store, *id, pane, command(K::AddBookmark, std::nullopt))) << "the folder shown";
  menu = open();
  ASSERT_TRUE(menu);
  EXPECT_EQ(items(menu),
            (std::vector<std::string>{"bookmark-item /srv/b", "bookmark-item /srv/a", "bookmark-item " + here + "*",
                                      "-", "bookmark-remove Remove path from bookmarks"}));
  menu->close();
  const auto remove = command(K::RemoveBookmark, here);

  app::ExplorerCommand move = remove;
  move.kind = K::MoveBookmark;
  move.path = "/srv/a";
  move.index = 0;
  for (const auto& c : {remove, move}) EXPECT_TRUE(run_bookmark_command(store, *id, pane, c));
  EXPECT_EQ(store.data().bookmarks.at({*id, hosts::Side::Local}), (std::vector<std::string>{"/srv/a", "/srv/b"}));
  EXPECT_FALSE(run_bookmark_command(store, *id, pane, go)) << "not a bookmark command";

  for (const char* path : {"/srv/a", "/srv/b"}) {
    move.kind = K::RemoveBookmark;
    move.path = path;
    run_bookmark_command(store, *id, pane, move);
  }
  menu = open();
  ASSERT_TRUE(menu);
  EXPECT_EQ(items(menu),
            (std::vector<std::string>{"bookmarks-none No bookmarks (off)", "-", "bookmark-add Add path to bookmarks"}));
  menu->close();
  // A host that never had a bookmark offers the same.
  web.name = "fresh";
  const auto fresh = store.update([&](hosts::HostData& d) { return hosts::add_host(d, web); });
  ASSERT_TRUE(fresh);
  follow_host_bookmarks(pane, store, *fresh);
  menu = open();
  ASSERT_TRUE(menu);
  EXPECT_EQ(items(menu),
            (std::vector<std::string>{"bookmarks-none No bookmarks (off)", "-", "bookmark-add Add path to bookmarks"}));
  menu->close();
}

// The path bar's parts carry their separators (what a click on them, or on "…", opens:
// workspace_file_panes_test.cpp). The part under the mouse lights up with those before
// it. Too narrow, the bar keeps the root and the longest tail that fits.
TEST_F(FilePaneTest, PathBarPartsNavigateLightUpAndShortenAfterTheRoot) {
  FilePane& pane = *host_.remote;
  pane.set_connection(ConnectionState::Connected);
  pane.apply_listing_result(pane.begin_load(NavigationKind::Navigate),
                            folder("/home/someone/projects/korvane/src/explorer/qt", {}));
  auto* bar = ui::find_element<PathBar>(&pane, "remote-path");
  ASSERT_TRUE(bar);
  const std::vector<std::string> all = {"/", "home/", "someone/", "projects/", "korvane/", "src/", "explorer/", "qt/*"};
  EXPECT_EQ(testing::path_bar_parts(*bar), all);
  const auto part = [&](const std::string& path) { return ui::find_element<QToolButton>(bar, "path:" + path); };
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(part("/home"), &enter);
  EXPECT_EQ(testing::path_bar_parts(*bar), (std::vector<std::string>{"/*", "home/*", "someone/", "projects/",
                                                                     "korvane/", "src/", "explorer/", "qt/*"}));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(part("/home"), &leave);
  EXPECT_EQ(testing::path_bar_parts(*bar), all);

  host_.remote->setFixedWidth(260);
  QApplication::processEvents();
  const auto narrow = testing::path_bar_parts(*bar);
  ASSERT_GE(narrow.size(), 3u);
  EXPECT_LT(narrow.size(), all.size());
  EXPECT_EQ(narrow[0], "/");
  EXPECT_EQ(narrow[1], "…/");
  EXPECT_EQ(narrow.back(), "qt/*");
  EXPECT_NE(ui::find_element<QToolButton>(bar, "path-more"), nullptr);

  pane.set_connection(ConnectionState::Connecting);
  EXPECT_FALSE(bar->isEnabled());
  EXPECT_EQ(testing::path_bar_parts(*bar).back(), "qt/") << "nothing lit while connecting";
}

// A folder whose own name is wider than the bar is cut at its end rather than pushed out
// of sight, and a wider bar shows it whole again.
TEST_F(FilePaneTest, PathBarCutsTheFolderShownWhenEvenItDoesNotFit) {
  FilePane& pane = *host_.remote;
  pane.set_connection(ConnectionState::Connected);
  const std::string name(80, 'x');
  pane.apply_listing_result(pane.begin_load(NavigationKind::Navigate), folder("/" + name, {}));
  auto* bar = ui::find_element<PathBar>(&pane, "remote-path");
  ASSERT_TRUE(bar);
  auto* last = ui::find_element<QToolButton>(bar, "path:/" + name);
  ASSERT_TRUE(last);
  host_.remote->setFixedWidth(200);
  QApplication::processEvents();
  EXPECT_TRUE(last->text().endsWith(QChar(0x2026))) << last->text().toStdString();
  EXPECT_LE(last->geometry().right(), bar->width());
  host_.remote->setFixedWidth(1600);
  QApplication::processEvents();
  EXPECT_EQ(last->text().toStdString(), name + "/");
}

// Files copied in a file manager come as its own list or as URLs; plain text is no file.
TEST(ClipboardPaths, FileManagerListsAndUrls) {
  QMimeData gnome;
  gnome.setData("x-special/gnome-copied-files", "copy\nfile:///tmp/a%20b\nfile://server/share/x\nhttp://h/y\n");
  EXPECT_EQ(clipboard_file_paths(gnome), (std::vector<std::string>{"/tmp/a b"}));
  QMimeData urls;
  urls.setUrls({QUrl::fromLocalFile("/srv/one"), QUrl("https://example.invalid/two")});
  EXPECT_EQ(clipboard_file_paths(urls), (std::vector<std::string>{"/srv/one"}));
  QMimeData text;
  text.setText("/etc/passwd");
  EXPECT_TRUE(clipboard_file_paths(text).empty());
}

}  // namespace
}  // namespace korvane::explorer::qt
