// Explorers in the window, with a small explorer of the test's own: their questions,
// closing (a terminal's Files explorer with its terminal), the focused explorer and the
// app lock's step through LockApp.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QTest>

#include "analytics/usage.h"
#include "app/actions/action.h"
#include "host/host_panel.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "settings/store.h"
#include "shared/dialog.h"
#include "testsupport/temp_dir.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/lock/app_lock.h"
#include "workspace/dock/dock_area.h"
#include "workspace/tabs/explorer_panel.h"
#include "workspace/tabs/testing/test_explorer.h"
#include "workspace/shell/workspace.h"
#include "workspace/services/testing/connection_questions_watch.h"

namespace korvane::workspace {
namespace {

using K = app::ExplorerCommandKind;

// Each test gets a fresh workspace on its own temporary folder, with one saved SSH host. Tests add
// explorers to the real table and drive them through dispatched actions, then check what the
// TestExplorer saw.
class WorkspaceExplorers : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    built_ = build_test_workspace(data_.path());
    w_ = built_->workspace;
    // Port 1 refuses: the terminal tab stays without a connection.
    host_ = *w_->hosts()->update([](hosts::HostData& d) {
      return hosts::add_host(d, hosts::new_host_draft("127.0.0.1", 1, "nobody", true, std::nullopt));
    });
    w_->explorers().record_feature = [this](std::string_view feature) { features_.emplace_back(feature); };
  }
  // Adds an explorer without a terminal, so it gets a dock tab of its own. id_ is overwritten each
  // time, so a test that opens two tabs must save the first id itself.
  TestExplorer* open_tab() {
    auto* e = new TestExplorer(host_);
    id_ = w_->explorers().reserve_id();
    w_->explorers().add_reserved(id_, e);
    return e;
  }
  // Sends the command to the explorer named by id_, the one opened last. Without a connection
  // number the payload carries none.
  void act(app::ExplorerCommand c, std::optional<std::uint64_t> connection = std::nullopt) {
    ui::dispatch_action(w_,
                        ui::ActionValue(app::make_action(app::ActionId::ExplorerAction,
                                                         app::ExplorerActionPayload{id_, std::move(c), connection})));
  }

  // Members are destroyed in reverse order, so declaring the folder first keeps it on disk until
  // the workspace built on it is gone.
  testsupport::TempDir data_{"korvane-explorers"};
  std::unique_ptr<TestWorkspace> built_;
  Workspace* w_ = nullptr;
  hosts::Id host_ = 0;
  std::uint64_t id_ = 0;
  std::vector<std::string> features_;
};

// Puts up three questions and ends each in a different way: 41 by Stop, 42 by a new connection, 43
// by closing the tab.
TEST_F(WorkspaceExplorers, StopWithdrawsTheQuestionOnScreenAndCloseTakesTheTabAway) {
  TestExplorer* e = open_tab();
  EXPECT_EQ(w_->dock()->panels(), std::vector<QWidget*>{e});
  EXPECT_EQ(w_->active_tab(), (app::TabRef{app::TabKind::Sftp, id_}));
  e->ask(41);
  // The dialog appears through the event loop, so the test runs events until it is there or three
  // seconds pass.
  ASSERT_TRUE(QTest::qWaitFor([&] { return testing::current_question_dialog(w_->questions()) != nullptr; }, 3000));
  act(command(K::Stop));
  EXPECT_EQ(testing::current_question(w_->questions()), std::nullopt);
  // The withdrawn question is still answered, with Cancel, so the explorer that asked is not left
  // waiting.
  EXPECT_EQ(e->answers,
            (std::vector<std::pair<std::uint64_t, ssh::PromptAnswer::Kind>>{{41, ssh::PromptAnswer::Kind::Cancel}}));
  EXPECT_EQ(e->seen, std::vector<app::ExplorerCommand>{command(K::Stop)}) << "the explorer stops too";

  // A question of an earlier connection goes when the explorer reconnects.
  e->ask(42);
  ASSERT_TRUE(QTest::qWaitFor([&] { return testing::current_question_dialog(w_->questions()) != nullptr; }, 3000));
  // The number has to change before the event is sent: question 42 was asked under the earlier
  // connection, and the event makes the workspace compare it with the current one.
  e->connection = 8;
  e->on_tab_event(explorer_event::ConnectionChanged{});
  EXPECT_EQ(testing::current_question(w_->questions()), std::nullopt);

  e->ask(43);
  ASSERT_TRUE(QTest::qWaitFor([&] { return testing::current_question_dialog(w_->questions()) != nullptr; }, 3000));
  // Closing may delete the tab later, from the event loop. The QPointer turns null when that
  // happens, and the raw pointer e must not be used from then on.
  QPointer<TestExplorer> alive(e);
  act(command(K::Close));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !alive; }, 3000)) << "the tab is closed";
  EXPECT_EQ(w_->explorers().panel(id_), nullptr);
  EXPECT_TRUE(w_->dock()->panels().empty());
  EXPECT_EQ(testing::current_question(w_->questions()), std::nullopt);
  EXPECT_EQ(w_->active_tab(), std::nullopt);
}

// Files explorer and terminal end together whichever of the two is closed: the explorer's own
// Close is also expected to take the terminal away.
TEST_F(WorkspaceExplorers, ATerminalsFilesExplorerGoesOnlyWithItsTerminal) {
  struct Case {
    const char* name;
    app::Action close;  // given the explorer and the terminal
  };
  // Built inside each round because the actions carry ids that exist only once the terminal is
  // open and the explorer id is reserved.
  const auto cases = [](std::uint64_t explorer, std::uint64_t terminal) {
    return std::vector<Case>{
        {"the explorer's Close",
         app::make_action(app::ActionId::ExplorerAction,
                          app::ExplorerActionPayload{explorer, command(K::Close), std::nullopt})},
        {"the terminal's close", app::make_action(app::ActionId::CloseTerminal, app::RecordId{terminal})},
    };
  };
  // One round for each case. The previous round closed its terminal, so each round connects a new
  // one.
  for (std::size_t i = 0; i < 2; ++i) {
    ui::dispatch_action(w_, ui::ActionValue(app::make_action(app::ActionId::ConnectHost,
                                                             app::RecordId{static_cast<std::uint64_t>(host_)})));
    const auto terminal = w_->active_tab();
    ASSERT_TRUE(terminal && terminal->kind == app::TabKind::RemoteTerminal);
    auto* files = new TestExplorer(host_, true);
    const std::uint64_t id = w_->explorers().reserve_id();
    w_->explorers().add_reserved(id, files, *terminal);
    const Case c = cases(id, terminal->id)[i];
    EXPECT_EQ(w_->explorers().of_terminal(*terminal), id) << c.name;
    // The single dock panel is the terminal's; an explorer given a terminal adds none.
    EXPECT_EQ(w_->dock()->panels().size(), 1u) << c.name << ": no tab of its own";
    // A question is left open on purpose, so the close has something to withdraw.
    files->ask(5);
    QPointer<TestExplorer> alive(files);
    ui::dispatch_action(w_, ui::ActionValue(c.close));
    EXPECT_EQ(w_->terminal_panel(terminal->id), nullptr) << c.name;
    // Checked without running the event loop, so the explorer must be gone by the time the
    // dispatch returns. The tab in the test above is allowed to go later.
    EXPECT_FALSE(alive) << c.name;
    EXPECT_EQ(w_->explorers().panel(id), nullptr) << c.name;
    EXPECT_EQ(w_->explorers().of_terminal(*terminal), std::nullopt) << c.name;
    // Nothing may be left in the queue, nor, by the next check, on screen.
    EXPECT_EQ(testing::waiting(w_->questions()), 0u) << c.name;
    EXPECT_EQ(testing::current_question(w_->questions()), std::nullopt) << c.name;
  }
}

// Two ways of choosing the explorer: shortcuts go to the one that holds the keyboard focus, while
// the sync browsing toggle goes to the tab in front.
TEST_F(WorkspaceExplorers, KeysAndTheSyncBrowsingSwitchReachTheExplorerThatHoldsTheFocus) {
  TestExplorer* first = open_tab();
  const std::uint64_t first_id = id_;
  TestExplorer* second = open_tab();
  const auto key = [&](K kind) {
    ui::dispatch_action(w_, ui::ActionValue(app::make_action(app::ActionId::ExplorerShortcut, command(kind))));
  };
  second->focus_target()->setFocus();
  key(K::Refresh);
  EXPECT_EQ(second->seen, std::vector<app::ExplorerCommand>{command(K::Refresh)});
  EXPECT_TRUE(first->seen.empty());
  // With the focus on the host panel the second Refresh must reach neither explorer, so the total
  // stays at 1 + 0.
  w_->host_panel()->setFocus();
  key(K::Refresh);
  EXPECT_EQ(second->seen.size() + first->seen.size(), 1u) << "no explorer holds the focus";

  w_->dock_tabs().activate({app::TabKind::Sftp, first_id});
  EXPECT_EQ(w_->active_tab(), (app::TabRef{app::TabKind::Sftp, first_id}));
  // The toggle sends the opposite of the current state: syncing is on here, so the command must
  // arrive with on false. The first explorer had seen nothing before, so it is entry 0.
  first->syncing = true;
  ui::dispatch_action(w_, ui::ActionValue(app::make_action(app::ActionId::ToggleFrontSyncBrowsing)));
  ASSERT_EQ(first->seen.size(), 1u);
  EXPECT_EQ(first->seen[0].kind, K::SetSyncBrowsing);
  EXPECT_FALSE(first->seen[0].on);
}

TEST_F(WorkspaceExplorers, LockAppClosesFindWindowsOnlyWhenTheLockMayGoOn) {
  TestExplorer* tab = open_tab();
  // Through LockApp: without a password the lock does not apply and nothing closes; a
  // record that cannot be read keeps the lock in force, so the windows close and it locks.
  struct Keychain {
    const char* name;
    // Three outcomes fit in this type: an error when reading failed, an empty optional when no
    // password is stored, and a secret when there is one. The cases use the first two.
    std::expected<std::optional<base::SecretString>, AppLockReadFailure> entry;
    bool locks;
  };
  const Keychain keychains[] = {{"no password", std::nullopt, false},
                                {"unreadable", std::unexpected(AppLockReadFailure{"broken", false}), true}};
  for (const auto& k : keychains) {
    // The reader returns this round's entry from a copy, and the other callback reports success
    // without storing anything.
    auto lock = AppLock::create({[entry = k.entry] { return entry; },
                                 [](const base::SecretString&) -> std::expected<void, std::string> { return {}; }});
    lock->begin_load();
    // The load finishes in the background, so its outcome must be in before the lock is joined to
    // the workspace and LockApp is sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lock->state().busy; }, 5000)) << k.name;
    if (!k.locks) {
      ASSERT_FALSE(lock->state().locked) << k.name;
    }
    w_->app_lock().join(lock);
    // Set again in each round, so the check below shows what this LockApp did: the find window
    // stays open for "no password" and is closed for "unreadable".
    tab->find_window = true;
    ui::dispatch_action(w_, ui::ActionValue(app::make_action(app::ActionId::LockApp)));
    EXPECT_EQ(tab->find_window, !k.locks) << k.name;
    EXPECT_EQ(lock->state().locked, k.locks) << k.name;
  }
}

// The hidden-files toggle flips its own side's setting alone; the size format is set, and
// the app-wide values that the panes read follow.
TEST_F(WorkspaceExplorers, HiddenFilesPerSideAndTheSizeFormatAreSettings) {
  // Takes a new snapshot on each call, so every check reads the settings as the last action left
  // them.
  const auto settings = [&] { return *settings::settings_snapshot(*w_->settings()); };
  const auto run = [&](app::ActionId id, app::Payload payload) {
    ui::dispatch_action(w_, ui::ActionValue(app::make_action(id, std::move(payload))));
  };
  // Held by value, so the toggles below cannot change what they are compared with.
  const settings::ShowHiddenFiles before = settings().show_hidden;
  run(app::ActionId::ToggleHiddenFiles, app::PaneSideChoice{app::PaneSide::Remote});
  EXPECT_EQ(settings().show_hidden.remote, !before.remote);
  EXPECT_EQ(settings().show_hidden.local, before.local);
  run(app::ActionId::ToggleHiddenFiles, app::PaneSideChoice{app::PaneSide::Local});
  run(app::ActionId::ToggleHiddenFiles, app::PaneSideChoice{app::PaneSide::Remote});
  // Local was flipped once and remote twice, so only local differs from the start: false and false
  // become true and false.
  EXPECT_EQ(settings().show_hidden, (settings::ShowHiddenFiles{!before.local, before.remote}));
  // The action and the settings each have their own enum, so each pair checks that a format is
  // stored as its counterpart.
  for (auto [format, stored] : {std::pair{app::FileSizeFormat::Bytes, settings::FileSizeFormat::Bytes},
                                std::pair{app::FileSizeFormat::Short, settings::FileSizeFormat::Short},
                                std::pair{app::FileSizeFormat::Kilobytes, settings::FileSizeFormat::Kilobytes}}) {
    run(app::ActionId::SetFileSizeFormat, app::SizeFormatChoice{format});
    EXPECT_EQ(settings().file_size_format, stored);
  }
}

}  // namespace
}  // namespace korvane::workspace
