// The explorers on their own, with a small explorer of the test's own in a dock: the
// commands carried out here or handed on, the usage features, and the app lock's step.
#include "workspace/tabs/explorers.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "analytics/usage.h"
#include "i18n/i18n.h"
#include "workspace/services/connection_questions.h"
#include "workspace/tabs/testing/test_explorer.h"

namespace korvane::workspace {
namespace {

using K = app::ExplorerCommandKind;

// Runs Explorers over a real DockArea, with the fixture playing the window's part through the
// callbacks. open_tab and act share id_, so a command goes to the explorer opened last unless the
// test changes id_ itself.
class ExplorersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    window_.resize(900, 600);
    auto* layout = new QVBoxLayout(&window_);
    dock_ = new DockArea(&window_);
    layout->addWidget(dock_);
    questions_ = new ConnectionQuestions(&window_);
    explorers_ = std::make_unique<Explorers>(&window_, *dock_, *questions_);
    // Set before any open_tab: add_reserved has a dock tab placed through this callback, so a
    // panel shows up in dock_->panels() by way of it.
    explorers_->place_tab = [this](QWidget* panel, TitleMaker title, QWidget* focus, TabGroup* group) {
      dock_->add_panel(panel, std::move(title), group);
      focus->setFocus();
    };
    // The view is copied into a string of its own, as the text behind it need not outlive the
    // call.
    explorers_->record_feature = [this](std::string_view feature) { features_.emplace_back(feature); };
    window_.show();
  }
  void TearDown() override {
    // Explorers keeps a reference to the dock, so it goes while the dock still stands. Deleting
    // the dock here also takes it out of window_'s children, so the window does not delete it
    // again.
    explorers_.reset();
    delete dock_;
  }
  TestExplorer* open_tab() {
    auto* e = new TestExplorer(host_);
    id_ = explorers_->reserve_id();
    explorers_->add_reserved(id_, e);
    return e;
  }
  void act(app::ExplorerCommand c, std::optional<std::uint64_t> connection = std::nullopt) {
    explorers_->handle(app::ExplorerActionPayload{id_, std::move(c), connection});
  }

  QWidget window_;
  DockArea* dock_ = nullptr;
  ConnectionQuestions* questions_ = nullptr;
  std::unique_ptr<Explorers> explorers_;
  hosts::Id host_ = 3;
  // 0 names no explorer, since reserve_id starts at 1.
  std::uint64_t id_ = 0;
  std::vector<std::string> features_;
};

TEST_F(ExplorersTest, CommandsAreRecordedAndPassedOnOrCarriedOutHere) {
  TestExplorer* e = open_tab();
  EXPECT_EQ(dock_->panels(), std::vector<QWidget*>{e});
  std::vector<FileTarget> shown_in_editor{{true, "/etc/hosts"}};
  // Answers yes only for this explorer and a listed file: /etc/hosts stops here, while /etc/motd
  // goes on to the explorer.
  explorers_->focus_editor_of_file = [&](std::uint64_t explorer, const FileTarget& file) {
    return explorer == id_ && std::find(shown_in_editor.begin(), shown_in_editor.end(), file) != shown_in_editor.end();
  };
  // Only the download gets a direction; the upload row checks that what command() leaves there is
  // counted as an upload.
  app::ExplorerCommand upload = command(K::StartBatch), download = command(K::StartBatch);
  download.direction = app::TransferDirection::Download;
  struct Case {
    const char* name;
    app::ExplorerCommand command;
    std::optional<std::uint64_t> connection;
    ExplorerConnection state;
    std::vector<std::string> features;
    bool passed_on;
  };
  const auto connected = ExplorerConnection::Connected;
  // The last two rows rest on the connection number TestExplorer brings along: 7 gets through,
  // while 6 is dropped before anything is recorded, though the same command without a number
  // records open_with_default.
  const Case cases[] = {
      {"edit, shown in an editor", command(K::Edit, "/etc/hosts"), {}, connected, {}, false},
      {"second editor command, shown", command(K::OpenAsText, "/etc/hosts"), {}, connected, {}, false},
      {"edit, another file", command(K::Edit, "/etc/motd"), {}, connected, {}, true},
      {"edit, nothing selected", command(K::Edit), {}, connected, {}, true},
      {"preview an image", command(K::Preview, "/a.png"), {}, connected, {"preview_image"}, true},
      {"preview markdown", command(K::Preview, "/read.md"), {}, connected, {"preview_markdown"}, true},
      {"preview nothing", command(K::Preview), {}, connected, {}, true},
      {"default program", command(K::OpenWithDefaultApp, "/a"), {}, connected, {"open_with_default"}, true},
      {"external editor", command(K::EditExternally, "/a"), {}, connected, {"external_editor"}, true},
      {"find, connected", command(K::FindFiles), {}, connected, {"sftp_find"}, true},
      {"find, connecting", command(K::FindFiles), {}, ExplorerConnection::Connecting, {}, true},
      {"upload", upload, {}, connected, {"upload"}, true},
      {"download", download, {}, connected, {"download"}, true},
      {"reconnect", command(K::Reconnect), {}, connected, {}, true},
      {"this connection", command(K::Refresh), 7, connected, {}, true},
      {"an earlier connection", command(K::OpenWithDefaultApp, "/a"), 6, connected, {}, false},
  };
  for (const auto& c : cases) {
    e->seen.clear();
    features_.clear();
    // Set before the command goes out, because FindFiles counts as sftp_find only when connected;
    // while connecting it is handed on unrecorded.
    e->state = c.state;
    act(c.command, c.connection);
    EXPECT_EQ(features_, c.features) << c.name;
    // Each expected name must also have a usage counter, so a name misspelt alike in the table and
    // in the code still fails.
    for (const auto& feature : c.features) EXPECT_TRUE(analytics::find_usage_counter(feature)) << feature;
    // Compares whole commands, so one handed on must arrive once and unchanged.
    EXPECT_EQ(e->seen, c.passed_on ? std::vector<app::ExplorerCommand>{c.command} : std::vector<app::ExplorerCommand>{})
        << c.name;
  }
  // Without an editor tab the explorer opens the file itself; without analytics nothing
  // is recorded.
  explorers_->focus_editor_of_file = nullptr;
  explorers_->record_feature = nullptr;
  e->seen.clear();
  act(command(K::Edit, "/etc/hosts"));
  act(command(K::OpenWithDefaultApp, "/a"));
  // Both arrive: the edit that the table's first row kept from the explorer, and the
  // default-program command whose feature now has nowhere to go.
  EXPECT_EQ(e->seen.size(), 2u);

  // A stale tab id reaches nobody.
  id_ += 1;
  // The next id was never reserved, so the count, not cleared since, stays at 2.
  act(command(K::Refresh));
  EXPECT_EQ(e->seen.size(), 2u);
}

TEST_F(ExplorersTest, TheLockStepClosesFindWindowsOnlyWhenTheLockMayGoOn) {
  TestExplorer* tab = open_tab();
  auto* files = new TestExplorer(host_, true);
  // Attached to a terminal instead of placed in the dock, so the lock step is checked for both
  // kinds of explorer.
  explorers_->add_reserved(explorers_->reserve_id(), files, app::TabRef{app::TabKind::RemoteTerminal, 99});
  struct Case {
    bool applies, busy, locks;
  };
  for (const Case c : {Case{false, false, false}, Case{true, true, false}, Case{true, false, true}}) {
    // Opened anew for each case, as a lock that goes on closes both. Only applies without busy
    // does so; the other two cases must leave both windows open.
    tab->find_window = files->find_window = true;
    EXPECT_EQ(explorers_->apply_lock(c.applies, c.busy), c.locks) << c.applies << c.busy;
    EXPECT_EQ(tab->find_window, !c.locks);
    EXPECT_EQ(files->find_window, !c.locks);
  }
}

}  // namespace
}  // namespace korvane::workspace
