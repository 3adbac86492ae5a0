// An SFTP tab's transfers in the window against a loopback sshd: a small tree up and down
// through the confirmation and the queue, the questions of a batch and their answers, Stop,
// Resume and Discard on a batch that waits for an answer, and the queue worked by keys.
// The confirmations and the keys reach the explorer through the workspace's own routes.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/loopback_explorer.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shortcuts/install.h"
#include "base/digest.h"
#include "explorer/formats.h"
#include "explorer/qt/file_pane.h"
#include "explorer/qt/transfer_queue.h"
#include "explorer/qt/transfers.h"
#include "explorer/transfer_queue.h"
#include "explorer/transfer_texts.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/testing/widget_testing.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh/sftp/batch.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "workspace/shell/testing/quick_shell_sshd.h"
#include "explorer/qt/testing/file_pane_watch.h"
#include "explorer/qt/testing/explorer_panel_watch.h"
#include "explorer/qt/testing/transfer_queue_watch.h"
#include "explorer/qt/testing/transfers_watch.h"

namespace korvane::workspace {
namespace {
using shared::testing::shown_dialog;

namespace fs = std::filesystem;
using K = app::ExplorerCommandKind;
using explorer::ConnectionState;
using explorer::QueueButtons;
using explorer::SelectMode;
using explorer::TransferIndicator;
using explorer::TransferKind;
using explorer::TransferPhase;
using explorer::TransferQueue;
using explorer::qt::FilePane;
using explorer::qt::QueueRowsModel;
using explorer::qt::TransferQueueView;
using View = explorer::qt::ExplorerPanel;

std::string digest(const fs::path& p) {
  return base::sha256_hex(ssh::testing::read_text(p), 64);
}

void write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The footer's shown buttons, left to right, by their text.
std::vector<std::string> footer_order(const shared::Dialog& dialog) {
  auto buttons = dialog.footer()->findChildren<shared::Button*>();
  buttons.removeIf([](const shared::Button* b) { return !b->isVisible(); });
  std::sort(buttons.begin(), buttons.end(), [](const auto* a, const auto* b) { return a->x() < b->x(); });
  std::vector<std::string> out;
  for (const auto* b : buttons) out.push_back(b->text().toStdString());
  return out;
}

app::ExplorerCommand command(K kind, app::PaneSide side = app::PaneSide::Remote) {
  app::ExplorerCommand c;
  c.kind = kind;
  c.side = side;
  return c;
}

// An SFTP tab of the window, opened as the user opens it.
struct TabWindow {
  std::unique_ptr<TestWorkspace> built;
  ExplorerTab* tab = nullptr;
  View* panel = nullptr;
  QWidget* window() const { return &built->window; }
  // As the explorer's own controls send it.
  void run(app::ExplorerCommand c) const { send_command(*tab, std::move(c)); }
};

class TransfersTest : public ::testing::Test {
 protected:
  // The program's keys, as at its start.
  static void SetUpTestSuite() { app::shortcuts::init_shortcuts(); }
  void SetUp() override {
    i18n::set_locale("en");
    fs::create_directories(remote_root_);
    fs::create_directories(local_);
    trust_loopback_server(server_, local_, data_.path());
  }

  // This computer's side starts in local_, the home.
  std::unique_ptr<TabWindow> open() {
    auto host = std::make_unique<TabWindow>();
    host->built = build_test_workspace(data_.path(), std::nullopt, false, {1400, 800});
    Workspace& w = *host->built->workspace;
    host->tab = open_sftp_tab(w, add_loopback_host(w, server_, "loopback"));
    EXPECT_NE(host->tab, nullptr);
    if (!host->tab) return host;
    host->panel = &host->tab->view();
    View& panel = *host->panel;
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.connection_state() == ConnectionState::Connected; }, 15000))
        << server_.log();
    auto go = command(K::GoTo);
    go.path = root().string();
    host->run(go);
    EXPECT_TRUE(listed(panel.remote_pane(), root().string()));
    EXPECT_TRUE(listed(panel.local_pane(), local_.string()));
    return host;
  }
  fs::path root() const { return fs::canonical(remote_root_); }
  static bool listed(const FilePane& pane, const std::string& path) {
    return QTest::qWaitFor([&] { return pane.path() == path && !explorer::qt::testing::loading(pane); }, 15000);
  }
  static const TransferQueue& queue(View& p) { return p.transfers()->queue(); }
  // Waits until every entry has finished and the worker has ended its batch.
  static bool all_finished(View& p, std::size_t count) {
    return QTest::qWaitFor(
        [&] {
          const auto& q = queue(p);
          if (q.entries().size() != count || p.transfers()->batch_in_flight()) return false;
          for (const auto& e : q.entries())
            if (!e.finished()) return false;
          return true;
        },
        30000);
  }
  static std::optional<TransferPhase> phase(View& p, std::size_t i) {
    const auto& entries = queue(p).entries();
    return i < entries.size() ? entries[i].phase() : std::nullopt;
  }

  testsupport::SshdServer server_;
  testsupport::TempDir dir_{"korvane-transfers"};
  testsupport::TempDir data_{"korvane-transfers-data"};
  fs::path remote_root_ = server_.dir() / "work";
  fs::path local_ = fs::canonical(dir_.path()) / "local";
  testsupport::ScopedEnv env_home_{"HOME", local_.string()};
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
};

// A folder goes up from the local selection and comes back down by a drop's command,
// each through its confirmation; the files arrive whole and the queue says so.
TEST_F(TransfersTest, ATreeGoesUpAndComesBackDownThroughTheQueue) {
  write(local_ / "tree" / "a.txt", "alpha\n");
  write(local_ / "tree" / "sub" / "b.bin", std::string(300'000, '\x5a') + "end");
  fs::create_directories(local_ / "back");
  auto host = open();
  ASSERT_NE(host->panel, nullptr);
  View& panel = *host->panel;
  ASSERT_TRUE(listed(panel.local_pane(), local_.string()));
  EXPECT_TRUE(explorer::qt::testing::queue_view(panel)->isVisibleTo(host->window()))
      << "an empty queue keeps its place";
  EXPECT_EQ(ui::find_element<QLabel>(explorer::qt::testing::queue_view(panel), "transfer-queue-title")->text(),
            "Transfers");

  panel.local_pane().click_row("tree", SelectMode::Plain);
  host->run(command(K::Transfer, app::PaneSide::Local));
  shared::Dialog* up = shown_dialog("upload-dialog");
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(ui::find_element<QLabel>(up, "transfer-summary")->text().toStdString(),
            "Upload 1 folder to " + server_.user() + "@127.0.0.1:" + std::to_string(server_.port()));
  EXPECT_EQ(ui::find_element<shared::TextInput>(up, "upload-target")->text().toStdString(), root().string());
  up->confirm();
  ASSERT_TRUE(all_finished(panel, 1)) << server_.log();
  EXPECT_TRUE(explorer::qt::testing::queue_view(panel)->isVisibleTo(host->window()));
  EXPECT_EQ(entry_status_text(queue(panel).entries()[0]), "Done");
  // The finished marker, shown until the explorer next takes the focus, is proven with the
  // focus held elsewhere (workspace_sftp_tabs_test.cpp): here the dialog's close gives the
  // focus back at a time of the window's own.
  EXPECT_EQ(digest(root() / "tree" / "a.txt"), digest(local_ / "tree" / "a.txt"));
  EXPECT_EQ(digest(root() / "tree" / "sub" / "b.bin"), digest(local_ / "tree" / "sub" / "b.bin"));

  // A download wants a full path of this computer: "~" is not this computer's home.
  auto down = command(K::DownloadPaths, app::PaneSide::Local);
  down.paths = {(root() / "tree").string()};
  down.target = "~/back";
  host->run(down);
  shared::Dialog* ask = shown_dialog("download-dialog");
  ASSERT_NE(ask, nullptr);
  ask->confirm();
  EXPECT_EQ(ask->outcome(), shared::Dialog::Outcome::Open);
  EXPECT_EQ(ui::find_element<QLabel>(ask, "download-form-error")->text(),
            "Enter the full path of a folder on this computer");
  ui::find_element<shared::TextInput>(ask, "download-target")
      ->setText(QString::fromStdString((local_ / "back").string()));
  ask->confirm();
  ASSERT_TRUE(all_finished(panel, 2)) << server_.log();
  EXPECT_EQ(digest(local_ / "back" / "tree" / "a.txt"), digest(local_ / "tree" / "a.txt"));
  EXPECT_EQ(digest(local_ / "back" / "tree" / "sub" / "b.bin"), digest(local_ / "tree" / "sub" / "b.bin"));
  EXPECT_EQ(queue(panel).entries()[1].job.kind, TransferKind::Download);

  host->run(command(K::ClearFinished));
  EXPECT_TRUE(queue(panel).entries().empty());
  EXPECT_EQ(panel.transfers()->indicator(), std::nullopt);
}

// The Transfers section stands with an empty queue and keeps its height: the lists above it
// stay where they are (rows do not move under the pointer) when the first job is queued and
// when the finished ones are cleared with the queue's own button.
TEST_F(TransfersTest, TheListsStayPutAsTheQueueFillsAndEmpties) {
  write(local_ / "up.bin", std::string(200'000, 'u'));
  auto host = open();
  ASSERT_NE(host->panel, nullptr);
  View& panel = *host->panel;
  TransferQueueView* view = explorer::qt::testing::queue_view(panel);
  ASSERT_TRUE(view->isVisibleTo(host->window()));
  QApplication::processEvents();
  const auto places = [&] {
    std::vector<QRect> out;
    for (FilePane* pane : {&panel.local_pane(), &panel.remote_pane()}) {
      QWidget* rows = pane->table()->viewport();
      out.emplace_back(rows->mapTo(host->window(), QPoint(0, 0)), rows->size());
    }
    return out;
  };
  const std::vector<QRect> empty = places();
  auto upload = command(K::UploadPaths);
  upload.paths = {(local_ / "up.bin").string()};
  upload.target = root().string();
  host->run(upload);
  shared::Dialog* ask = shown_dialog("upload-dialog");
  ASSERT_NE(ask, nullptr);
  ask->confirm();
  ASSERT_TRUE(all_finished(panel, 1)) << server_.log();
  QApplication::processEvents();
  EXPECT_EQ(places(), empty) << "the first job moves no list";
  auto* clear = ui::find_element<QAbstractButton>(view, "clear-finished-transfers");
  ASSERT_NE(clear, nullptr);
  ASSERT_TRUE(clear->isEnabled());
  QTest::mouseClick(clear, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(queue(panel).entries().empty());
  EXPECT_TRUE(view->isVisibleTo(host->window())) << "the emptied queue keeps its place";
  EXPECT_EQ(places(), empty) << "clearing the queue moves no list";
}

// An item already at the destination is asked about; Skip with "the same for the rest"
// keeps both remote files, Overwrite replaces them: the answers reach the worker.
TEST_F(TransfersTest, AConflictIsAskedAndItsAnswerReachesTheWorker) {
  write(local_ / "x.txt", "new x");
  write(local_ / "y.txt", "new y");
  write(remote_root_ / "x.txt", "old x");
  write(remote_root_ / "y.txt", "old y");
  auto host = open();
  ASSERT_NE(host->panel, nullptr);
  View& panel = *host->panel;
  auto upload = command(K::UploadPaths);
  upload.paths = {(local_ / "x.txt").string(), (local_ / "y.txt").string()};
  upload.target = root().string();

  host->run(upload);
  ASSERT_NE(shown_dialog("upload-dialog"), nullptr);
  shown_dialog("upload-dialog")->confirm();
  shared::Dialog* q = shown_dialog("transfer-question", 30000);
  ASSERT_NE(q, nullptr) << server_.log();
  EXPECT_EQ(q->windowTitle(), "A file with this name already exists");
  EXPECT_EQ(phase(panel, 0), TransferPhase::WaitingForAnswer);
  EXPECT_EQ(entry_status_text(queue(panel).entries()[0]), "Waiting for an answer");
  EXPECT_EQ(footer_order(*q), (std::vector<std::string>{"Cancel upload", "Skip", "Overwrite"}));
  ui::find_element<shared::Checkbox>(q, "transfer-apply-all")->click();
  ui::find_element<shared::Button>(q, "transfer-question-skip")->click();
  ASSERT_TRUE(all_finished(panel, 1)) << server_.log();
  EXPECT_EQ(queue(panel).entries()[0].snapshot->files_skipped, 2u) << "the answer held for the second item";
  EXPECT_EQ(ssh::testing::read_text(root() / "x.txt"), "old x");
  EXPECT_EQ(ssh::testing::read_text(root() / "y.txt"), "old y");

  host->run(upload);
  shown_dialog("upload-dialog")->confirm();
  for (const char* name : {"x.txt", "y.txt"}) {
    QPointer<shared::Dialog> asked = shown_dialog("transfer-question", 30000);
    ASSERT_NE(asked, nullptr) << name;
    asked->confirm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(asked); }, 5000));
  }
  ASSERT_TRUE(all_finished(panel, 2)) << server_.log();
  EXPECT_EQ(ssh::testing::read_text(root() / "x.txt"), "new x");
  EXPECT_EQ(ssh::testing::read_text(root() / "y.txt"), "new y");
}

// Stop on a batch that waits for an answer withdraws the question and keeps the batch:
// Resume asks again; a second stopped batch is discarded and the job queued behind it
// runs. Only one batch is with the worker at a time.
TEST_F(TransfersTest, StopResumeAndDiscardAKeptBatch) {
  write(local_ / "x.txt", "new x");
  write(local_ / "fresh.txt", "fresh");
  write(remote_root_ / "x.txt", "old x");
  auto host = open();
  ASSERT_NE(host->panel, nullptr);
  View& panel = *host->panel;
  auto upload = [&](const char* name) {
    auto c = command(K::StartBatch);
    c.direction = app::TransferDirection::Upload;
    c.paths = {(local_ / name).string()};
    c.target = root().string();
    host->run(c);
  };
  upload("x.txt");
  ASSERT_NE(shown_dialog("transfer-question", 30000), nullptr) << server_.log();
  host->run(command(K::Stop));
  ASSERT_TRUE(QTest::qWaitFor([&] { return phase(panel, 0) == TransferPhase::Stopped; }, 15000)) << server_.log();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.transfers()->batch_in_flight(); }, 15000));
  EXPECT_TRUE(QTest::qWaitFor([] { return shown_dialog("transfer-question", 0) == nullptr; }, 5000))
      << "the withdrawn question's dialog closed";
  EXPECT_EQ(explorer::qt::testing::pending_question(*panel.transfers()), std::nullopt);
  EXPECT_EQ(queue_buttons(queue(panel), false), (QueueButtons{true, false, true, true, false}));
  EXPECT_EQ(panel.transfers()->indicator(), TransferIndicator::Stopped);

  host->run(command(K::ResumeBatch));
  EXPECT_TRUE(panel.transfers()->batch_in_flight());
  host->run(command(K::ResumeBatch));  // pressed twice: one request
  shared::Dialog* again = shown_dialog("transfer-question", 30000);
  ASSERT_NE(again, nullptr) << "the kept batch asks again";
  again->confirm();
  ASSERT_TRUE(all_finished(panel, 1)) << server_.log();
  EXPECT_EQ(ssh::testing::read_text(root() / "x.txt"), "new x");

  write(local_ / "x.txt", "newer x");
  upload("x.txt");
  ASSERT_NE(shown_dialog("transfer-question", 30000), nullptr);
  host->run(command(K::Stop));
  ASSERT_TRUE(QTest::qWaitFor([&] { return phase(panel, 1) == TransferPhase::Stopped; }, 15000));
  upload("fresh.txt");
  EXPECT_EQ(queue(panel).entries()[2].pending(), true) << "waits behind the stopped batch";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.transfers()->batch_in_flight(); }, 15000));
  host->run(command(K::DiscardPartial));
  EXPECT_EQ(entry_status_text(queue(panel).entries()[1]), "Partial transfer discarded");
  ASSERT_TRUE(all_finished(panel, 3)) << server_.log();
  EXPECT_EQ(ssh::testing::read_text(root() / "fresh.txt"), "fresh");
  EXPECT_EQ(ssh::testing::read_text(root() / "x.txt"), "new x") << "the discarded batch changed nothing";
}

// A folder whose three files all wait at the destination: the items in flight meet the
// conflict question together, and one press of Cancel ends the batch with no question
// after it. The entry stays stopped with Resume, whose press asks again.
TEST_F(TransfersTest, OneCancelEndsABatchWhoseItemsAllConflict) {
  for (const bool download : {false, true}) {
    SCOPED_TRACE(download ? "download" : "upload");
    const std::string name = download ? "down" : "up";
    const fs::path from = (download ? remote_root_ : local_) / name;
    const fs::path into = download ? local_ / "in" : remote_root_;
    for (const std::string f : {"a.txt", "b.txt", "c.txt"}) {
      write(from / f, "new " + f);
      write(into / name / f, "old " + f);
    }
    auto host = open();
    ASSERT_NE(host->panel, nullptr);
    View& panel = *host->panel;
    auto c = command(K::StartBatch, download ? app::PaneSide::Local : app::PaneSide::Remote);
    c.direction = download ? app::TransferDirection::Download : app::TransferDirection::Upload;
    c.paths = {download ? (root() / name).string() : from.string()};
    c.target = download ? fs::canonical(into).string() : root().string();
    host->run(c);
    QPointer<shared::Dialog> asked = shown_dialog("transfer-question", 30000);
    ASSERT_NE(asked, nullptr) << server_.log();
    auto* cancel = ui::find_element<shared::Button>(asked, "transfer-question-cancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), download ? "Cancel download" : "Cancel upload");
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(asked); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !panel.transfers()->batch_in_flight() || shown_dialog("transfer-question", 0) != nullptr; },
        30000));
    EXPECT_EQ(shown_dialog("transfer-question", 0), nullptr) << "one Cancel for the batch";
    ASSERT_FALSE(panel.transfers()->batch_in_flight());
    ASSERT_EQ(queue(panel).entries().size(), 1u);
    EXPECT_EQ(phase(panel, 0), TransferPhase::Stopped);
    EXPECT_EQ(entry_status_text(queue(panel).entries()[0]), "Stopped");
    for (const std::string f : {"a.txt", "b.txt", "c.txt"})
      EXPECT_EQ(ssh::testing::read_text(into / name / f), "old " + f);

    auto* resume = ui::find_element<shared::IconButton>(explorer::qt::testing::queue_view(panel), "resume-transfer");
    ASSERT_NE(resume, nullptr);
    ASSERT_TRUE(resume->isVisible() && resume->isEnabled()) << "the stopped entry offers Resume";
    QTest::mouseClick(resume, Qt::LeftButton);
    QPointer<shared::Dialog> again = shown_dialog("transfer-question", 30000);
    ASSERT_NE(again, nullptr) << "the kept batch asks again";
    ui::find_element<shared::Checkbox>(again, "transfer-apply-all")->click();
    again->confirm();
    ASSERT_TRUE(all_finished(panel, 1)) << server_.log();
    for (const std::string f : {"a.txt", "b.txt", "c.txt"})
      EXPECT_EQ(ssh::testing::read_text(into / name / f), "new " + f);
  }
}

// A download stopped midway and taken off the queue leaves its partial file: the next
// download of that file asks to resume it and the result is whole; a partial file grown
// past the source can't be resumed and is downloaded again.
TEST_F(TransfersTest, ALeftPartialIsOfferedAndALongerOneDownloadedAgain) {
  {
    std::ofstream big(remote_root_ / "big.img", std::ios::binary);
    for (int i = 0; i < 1536; ++i) big << std::string(64 * 1024, char('a' + i % 26));
  }
  auto host = open();
  ASSERT_NE(host->panel, nullptr);
  View& panel = *host->panel;
  const fs::path part = local_ / "big.img.filepart";
  auto download = [&] {
    auto c = command(K::StartBatch, app::PaneSide::Local);
    c.direction = app::TransferDirection::Download;
    c.paths = {(root() / "big.img").string()};
    c.target = local_.string();
    host->run(c);
  };
  download();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto& e = queue(panel).entries().front();
        return e.snapshot && e.snapshot->state == TransferPhase::Transferring && e.snapshot->current_done > 0;
      },
      30000))
      << server_.log();
  host->run(command(K::Stop));
  ASSERT_TRUE(QTest::qWaitFor([&] { return phase(panel, 0) == TransferPhase::Stopped; }, 15000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.transfers()->batch_in_flight(); }, 15000));
  if (!fs::exists(part)) GTEST_SKIP() << "the whole file arrived before the stop";
  const auto left = fs::file_size(part);
  ASSERT_LT(left, fs::file_size(root() / "big.img"));
  host->run(command(K::RemoveBatch));
  EXPECT_EQ(entry_status_text(queue(panel).entries()[0]), "Removed");

  download();
  shared::Dialog* q = shown_dialog("transfer-question", 30000);
  ASSERT_NE(q, nullptr) << server_.log();
  EXPECT_EQ(q->windowTitle(), "Unfinished download found");
  ASSERT_NE(ui::find_element<shared::Button>(q, "transfer-question-restart"), nullptr);
  EXPECT_EQ(ui::find_element<shared::Checkbox>(q, "transfer-apply-all"), nullptr) << "only a conflict offers it";
  q->confirm();  // resume
  ASSERT_TRUE(all_finished(panel, 2)) << server_.log();
  EXPECT_EQ(digest(local_ / "big.img"), digest(root() / "big.img"));

  // A partial file longer than its source, recorded as this download's own.
  download();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto& e = queue(panel).entries().back();
        if (shown_dialog("transfer-question", 0)) shown_dialog("transfer-question", 0)->confirm();  // overwrite
        return e.snapshot && e.snapshot->state == TransferPhase::Transferring && e.snapshot->current_done > 0;
      },
      30000));
  host->run(command(K::Stop));
  ASSERT_TRUE(QTest::qWaitFor([&] { return phase(panel, 2) == TransferPhase::Stopped; }, 15000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.transfers()->batch_in_flight(); }, 15000));
  if (!fs::exists(part)) GTEST_SKIP() << "the whole file arrived before the stop";
  std::ofstream(part, std::ios::binary | std::ios::app)
      << std::string(fs::file_size(root() / "big.img") - fs::file_size(part) + 1, 'z');
  host->run(command(K::ResumeBatch));
  q = shown_dialog("transfer-question", 30000);
  ASSERT_NE(q, nullptr) << server_.log();
  EXPECT_EQ(q->windowTitle(), "Can’t resume this file");
  EXPECT_EQ(ui::find_element<shared::Button>(q, "transfer-question-restart"), nullptr);
  q->confirm();  // download again
  ASSERT_TRUE(all_finished(panel, 3)) << server_.log();
  EXPECT_EQ(digest(local_ / "big.img"), digest(root() / "big.img"));
  EXPECT_FALSE(fs::exists(part));
}

// A download stopped in the middle of its one large file shows what it moved, not
// nothing; Resume goes on from the partial file without counting it twice, and the file
// arrives whole.
TEST_F(TransfersTest, AStoppedDownloadShowsTheBytesItMovedAndResumesWhole) {
  {
    std::ofstream big(remote_root_ / "big.img", std::ios::binary);
    for (int i = 0; i < 1536; ++i) big << std::string(64 * 1024, char('a' + i % 26));
  }
  const std::uint64_t size = fs::file_size(remote_root_ / "big.img");
  auto host = open();
  ASSERT_NE(host->panel, nullptr);
  View& panel = *host->panel;
  auto c = command(K::StartBatch, app::PaneSide::Local);
  c.direction = app::TransferDirection::Download;
  c.paths = {(root() / "big.img").string()};
  c.target = local_.string();
  host->run(c);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto& e = queue(panel).entries().front();
        return e.snapshot && e.snapshot->state == TransferPhase::Transferring && e.snapshot->current_done > 0;
      },
      30000))
      << server_.log();
  host->run(command(K::Stop));
  ASSERT_TRUE(QTest::qWaitFor([&] { return phase(panel, 0) == TransferPhase::Stopped; }, 15000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.transfers()->batch_in_flight(); }, 15000));
  const fs::path part = local_ / "big.img.filepart";
  if (!fs::exists(part)) GTEST_SKIP() << "the whole file arrived before the stop";
  const std::uint64_t moved = queue(panel).entries()[0].snapshot->bytes_done;
  EXPECT_GT(moved, 0u) << "the stopped entry shows the bytes of its file in flight";
  EXPECT_LE(moved, fs::file_size(part));
  const QModelIndex shown =
      explorer::qt::testing::model(*explorer::qt::testing::queue_view(panel))->index(0, QueueRowsModel::Transferred);
  EXPECT_EQ(shown.data().toString().toStdString(),
            explorer::format_size_detail(explorer::FileSizeFormat::Kilobytes, moved));
  EXPECT_NE(shown.data().toString().toStdString(),
            explorer::format_size_detail(explorer::FileSizeFormat::Kilobytes, 0));

  host->run(command(K::ResumeBatch));
  std::uint64_t most = 0;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (shared::Dialog* q = shown_dialog("transfer-question", 0); q && q->isVisible()) q->confirm();
        const auto& e = queue(panel).entries()[0];
        if (e.snapshot) most = std::max(most, e.snapshot->bytes_done);
        return e.finished() && !panel.transfers()->batch_in_flight();
      },
      60000))
      << server_.log();
  EXPECT_LE(most, size) << "the resumed part is not counted twice";
  EXPECT_EQ(queue(panel).entries()[0].snapshot->bytes_done, size);
  EXPECT_EQ(digest(local_ / "big.img"), digest(root() / "big.img"));
}

// An item that can't be written is asked about as a failure; skipping it leaves the
// batch finished with one failed item, and the queue says so.
TEST_F(TransfersTest, AFailedItemIsAskedAndCountedWhenSkipped) {
  write(remote_root_ / "notes.txt", "remote");
  write(local_ / "notes.txt" / "inside.txt", "a folder stands where the file would go");
  auto host = open();
  ASSERT_NE(host->panel, nullptr);
  View& panel = *host->panel;
  auto c = command(K::StartBatch, app::PaneSide::Local);
  c.direction = app::TransferDirection::Download;
  c.paths = {(root() / "notes.txt").string()};
  c.target = local_.string();
  host->run(c);
  bool failed_asked = false;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        shared::Dialog* q = shown_dialog("transfer-question", 0);
        if (!q || !q->isVisible()) return all_finished(panel, 1);
        if (q->windowTitle() == "Couldn’t download this item") {
          failed_asked = true;
          ui::find_element<shared::Button>(q, "transfer-question-skip")->click();
        } else {
          q->confirm();  // overwrite the folder that is in the way
        }
        return false;
      },
      30000))
      << server_.log();
  ASSERT_TRUE(failed_asked);
  EXPECT_EQ(entry_status_text(queue(panel).entries()[0]), "1 item failed");
  EXPECT_EQ(panel.transfers()->indicator(), TransferIndicator::PartlyFailed);
  EXPECT_TRUE(fs::is_directory(local_ / "notes.txt"));
}

// An entry's chevron opens its item results under the row, newest first: before the
// first item ends there are none yet; at the end a failed, a skipped and a done item
// are listed with the failure's reason. The keys open and close the list
// and pass over its rows; a click on the chevron works it too.
TEST_F(TransfersTest, AnEntryListsItsItemResultsNewestFirst) {
  write(remote_root_ / "notes.txt", "remote notes");
  write(remote_root_ / "keep.txt", "remote keep");
  write(remote_root_ / "fresh.txt", "remote fresh");
  write(local_ / "notes.txt" / "inside.txt", "a folder stands where the file would go");
  write(local_ / "keep.txt", "mine");
  auto host = open();
  ASSERT_NE(host->panel, nullptr);
  View& panel = *host->panel;
  TransferQueueView& view = *explorer::qt::testing::queue_view(panel);
  QueueRowsModel& rows = *explorer::qt::testing::model(view);
  auto c = command(K::StartBatch, app::PaneSide::Local);
  c.direction = app::TransferDirection::Download;
  for (const char* name : {"notes.txt", "keep.txt", "fresh.txt"}) c.paths.push_back((root() / name).string());
  c.target = local_.string();
  host->run(c);
  auto toggle = command(K::ToggleBatchResults);
  toggle.id = queue(panel).entries()[0].id;
  host->run(toggle);
  ASSERT_EQ(rows.rowCount(), 2);
  EXPECT_EQ(rows.index(1, 0).data(QueueRowsModel::kElementRole).toString(), "transfer-detail-empty");
  EXPECT_EQ(rows.index(1, QueueRowsModel::Source).data().toString(),
            "No items downloaded yet. Each one is listed here when it’s done.");

  // The folder in the way of notes.txt is overwritten, which fails; keep.txt is kept.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        shared::Dialog* q = shown_dialog("transfer-question", 0);
        if (!q || !q->isVisible()) return queue(panel).entries()[0].finished() && !panel.transfers()->batch_in_flight();
        const bool keep = ui::find_element<QLabel>(q, "transfer-question-item")->text().contains("keep.txt");
        if (q->windowTitle() == "Couldn’t download this item" || keep)
          ui::find_element<shared::Button>(q, "transfer-question-skip")->click();
        else
          q->confirm();
        return false;
      },
      30000))
      << server_.log();
  EXPECT_EQ(ssh::testing::read_text(local_ / "keep.txt"), "mine");

  // The list follows the results as they came, the last one on top.
  const auto results = queue(panel).entries()[0].snapshot->results.to_vector();
  ASSERT_EQ(results.size(), 3u);
  ASSERT_EQ(rows.rowCount(), 4) << "the entry and its three results";
  std::map<std::string, ssh::sftp::ItemOutcome> outcomes;
  for (int r = 1; r <= 3; ++r) {
    const auto& result = results[std::size_t(3 - r)];
    const QModelIndex cell = rows.index(r, QueueRowsModel::Source);
    EXPECT_EQ(cell.data(QueueRowsModel::kElementRole).toString().toStdString(), "transfer-detail:" + result.path) << r;
    const auto outcome = ssh::sftp::ItemOutcome(cell.data(QueueRowsModel::kOutcomeRole).toInt());
    outcomes[fs::path(result.path).filename().string()] = outcome;
    const bool failed = outcome == ssh::sftp::ItemOutcome::Failed;
    EXPECT_EQ(!cell.data(QueueRowsModel::kErrorRole).toString().isEmpty(), failed) << result.path;
    EXPECT_EQ(view.table()->rowHeight(r) > view.table()->rowHeight(0), failed)
        << "the reason takes a line under the path";
    if (failed) {
      EXPECT_EQ(cell.data(Qt::AccessibleTextRole).toString().toStdString(), "Failed " + result.path);
    }
  }
  const std::map<std::string, ssh::sftp::ItemOutcome> expected = {{"fresh.txt", ssh::sftp::ItemOutcome::Done},
                                                                  {"keep.txt", ssh::sftp::ItemOutcome::Skipped},
                                                                  {"notes.txt", ssh::sftp::ItemOutcome::Failed}};
  EXPECT_EQ(outcomes, expected);

  host->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(host->window()));
  panel.local_pane().table()->setFocus();
  const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
  press(Qt::Key_F6);
  press(Qt::Key_F6);
  ASSERT_EQ(QApplication::focusWidget(), view.table());
  press(Qt::Key_Down);
  ASSERT_EQ(view.table()->currentIndex().row(), 0);
  press(Qt::Key_Down);
  press(Qt::Key_End);
  EXPECT_EQ(view.table()->currentIndex().row(), 0) << "the results are not rows to stop on";
  press(Qt::Key_Space);
  EXPECT_EQ(rows.rowCount(), 1) << "Space closed the list";
  EXPECT_FALSE(queue(panel).expanded().contains(toggle.id));
  press(Qt::Key_Return);
  EXPECT_EQ(rows.rowCount(), 4) << "Enter opened it again";
  press(Qt::Key_Left);
  EXPECT_EQ(rows.rowCount(), 1);
  press(Qt::Key_Right);
  EXPECT_EQ(rows.rowCount(), 4);
  EXPECT_EQ(queue(panel).selected(), toggle.id) << "the keys left the entry picked";

  const QRect cell = view.table()->visualRect(rows.index(0, QueueRowsModel::Direction));
  QTest::mouseClick(view.table()->viewport(), Qt::LeftButton, {}, TransferQueueView::chevron_rect(cell).center());
  EXPECT_EQ(rows.rowCount(), 1) << "a click on the chevron closed it";
}

// The queue is reached and worked by keys alone: F6 goes round the lists and the queue,
// arrows pick a row, Tab goes round the rows and the enabled buttons, Space presses one;
// emptied, the queue gives the focus from its disabled button back to its rows.
TEST_F(TransfersTest, TheQueueIsReachedAndWorkedByKeysAlone) {
  write(local_ / "a.txt", "a");
  write(local_ / "b.txt", "b");
  auto host = open();
  ASSERT_NE(host->panel, nullptr);
  View& panel = *host->panel;
  for (const char* name : {"a.txt", "b.txt"}) {
    auto c = command(K::StartBatch);
    c.paths = {(local_ / name).string()};
    c.target = root().string();
    host->run(c);
  }
  ASSERT_TRUE(all_finished(panel, 2)) << server_.log();
  host->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(host->window()));
  panel.local_pane().table()->setFocus();
  const auto press = [](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, mods);
  };
  TransferQueueView& view = *explorer::qt::testing::queue_view(panel);
  QWidget* rows = view.table();
  const auto focused = [] { return QApplication::focusWidget(); };

  press(Qt::Key_F6);
  EXPECT_EQ(focused(), panel.remote_pane().table());
  press(Qt::Key_F6);
  ASSERT_EQ(focused(), rows);
  EXPECT_EQ(panel.focus_target(), &view) << "the queue's keys find their explorer";
  press(Qt::Key_F6);
  EXPECT_EQ(focused(), panel.local_pane().table()) << "round to the first list";
  press(Qt::Key_F6, Qt::ShiftModifier);
  ASSERT_EQ(focused(), rows) << "Shift+F6 goes back";

  const auto first = queue(panel).entries()[0].id;
  const auto second = queue(panel).entries()[1].id;
  press(Qt::Key_Down);
  press(Qt::Key_Down);
  EXPECT_EQ(queue(panel).selected(), second);
  press(Qt::Key_Up);
  EXPECT_EQ(queue(panel).selected(), first);
  press(Qt::Key_Down);

  auto* remove = ui::find_element<shared::IconButton>(&view, "remove-transfer");
  auto* clear = ui::find_element<shared::IconButton>(&view, "clear-finished-transfers");
  const auto chain = view.focus_chain();
  ASSERT_EQ(chain, (std::vector<QWidget*>{rows, remove, clear})) << "only the enabled buttons";
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), remove);
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), clear);
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), rows) << "Tab stays inside the queue";
  press(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(focused(), clear);
  press(Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_EQ(focused(), remove);
  press(Qt::Key_Space);
  ASSERT_EQ(queue(panel).entries().size(), 1u);
  EXPECT_EQ(queue(panel).entries()[0].id, first) << "the row picked by the arrows went";

  press(Qt::Key_Tab);
  ASSERT_EQ(focused(), clear);
  press(Qt::Key_Space);
  EXPECT_TRUE(queue(panel).entries().empty());
  // The emptied queue keeps its place; the focus leaves the disabled button for the rows,
  // where the keys still reach the explorer and F6 goes on round the lists.
  EXPECT_TRUE(view.isVisibleTo(host->window()));
  ASSERT_EQ(focused(), rows);
  EXPECT_EQ(panel.focus_target(), &view);
  press(Qt::Key_F6);
  EXPECT_EQ(focused(), panel.local_pane().table());
}

// A confirmation still open when the connection goes is closed rather than left to
// queue a job that the lost connection would drop without a word.
TEST_F(TransfersTest, AnOpenConfirmationClosesWhenTheConnectionGoes) {
  write(local_ / "a.txt", "a");
  auto host = open();
  ASSERT_NE(host->panel, nullptr);
  View& panel = *host->panel;
  auto upload = command(K::UploadPaths);
  upload.paths = {(local_ / "a.txt").string()};
  upload.target = root().string();
  host->run(upload);
  QPointer<shared::Dialog> ask = shown_dialog("upload-dialog");
  ASSERT_NE(ask, nullptr);

  for (pid_t child : ssh::testing::children_of(server_.pid())) ::kill(child, SIGKILL);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.connection_state() != ConnectionState::Connected; }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(ask); }, 5000));
  if (const shared::Dialog* const live = ask.data()) {
    EXPECT_EQ(live->outcome(), shared::Dialog::Outcome::Cancelled);
  }
  EXPECT_TRUE(queue(panel).entries().empty());
}

// A loss while a stopped batch waits says that its Resume reconnects, and offers no
// Reconnect button of its own.
TEST_F(TransfersTest, ALossWithAStoppedBatchPointsToItsResume) {
  write(local_ / "x.txt", "new x");
  write(remote_root_ / "x.txt", "old x");
  auto host = open();
  ASSERT_NE(host->panel, nullptr);
  View& panel = *host->panel;
  auto c = command(K::StartBatch);
  c.direction = app::TransferDirection::Upload;
  c.paths = {(local_ / "x.txt").string()};
  c.target = root().string();
  host->run(c);
  ASSERT_NE(shown_dialog("transfer-question", 30000), nullptr) << server_.log();
  host->run(command(K::Stop));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.transfers()->batch_in_flight(); }, 15000));

  for (pid_t child : ssh::testing::children_of(server_.pid())) ::kill(child, SIGKILL);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.connection_state() != ConnectionState::Connected; }, 20000));
  host->run(command(K::Refresh, app::PaneSide::Remote));
  QPointer<shared::Dialog> lost = shown_dialog("connection-lost-dialog");
  ASSERT_NE(lost, nullptr);
  auto* says = ui::find_element<QLabel>(lost, "dialog-description");
  ASSERT_NE(says, nullptr);
  EXPECT_TRUE(says->text().contains("A stopped batch is waiting in Transfers")) << says->text().toStdString();
  EXPECT_EQ(ui::find_element<QWidget>(lost, "connection-lost-reconnect"), nullptr);
  EXPECT_NE(ui::find_element<QWidget>(lost, "connection-lost-ok"), nullptr);
  lost->confirm();
}

}  // namespace
}  // namespace korvane::workspace
