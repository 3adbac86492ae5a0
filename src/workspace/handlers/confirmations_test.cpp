// The questions the workspace asks before it deletes, syncs or quits, on a real
// workspace: what confirming does, and that cancelling does nothing.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <optional>
#include <string>

#include "app/actions/action_binding.h"
#include "app/actions/close_guard.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/notifications.h"
#include "testsupport/ports.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/handlers/confirmations.h"
#include "workspace/bindings/sync_binding.h"
#include "workspace/bindings/sync_notices.h"
#include "app/actions/testing/quit_routine.h"
#include "shared/testing/notices.h"
#include "shared/testing/widget_testing.h"
#include "workspace/bindings/testing/agreements_stand_in.h"

namespace korvane::workspace {
namespace {
namespace fs = std::filesystem;

// The sync service as the questions see it; it records what it was asked to do.
struct RecordingSync final : SyncAgreements {
  SyncQuestion question;
  bool pending_round = false;
  std::vector<std::string> calls;
  SyncQuestion waiting_question() const override { return question; }
  void agree_to_mass_delete() override {
    calls.push_back("agree-delete");
    question = std::monostate{};
  }
  void agree_to_rejoin() override {
    calls.push_back("agree-rejoin");
    question = std::monostate{};
  }
  void request_sync() override { calls.push_back("request"); }
  bool run_pending_sync_task() override {
    calls.push_back("run-pending");
    return pending_round;
  }
};

// The dialog `id` on show: one answered before may linger hidden until it is deleted, and a
// dialog found but never shown is no dialog to answer.
shared::Dialog* open_dialog(QWidget* in, const char* id) {
  shared::Dialog* found = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        for (auto* d : in->findChildren<shared::Dialog*>(id))
          if (d->isVisible()) found = d;
        return found != nullptr;
      },
      3000);
  return found;
}

QString description_of(shared::Dialog* dialog) {
  QStringList texts;
  for (auto* label : dialog->findChildren<QLabel*>()) texts << label->text();
  return texts.join('\n');
}

void dispatch(Workspace* w, app::ActionId id, app::Payload payload = std::monostate{}) {
  ASSERT_TRUE(ui::dispatch_action(w, app::action_value(id, std::move(payload))));
}

class Confirmations : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    quits_ = 0;
    app::set_quit_routine([this] { ++quits_; });
  }
  void TearDown() override {
    app::set_quit_routine([] { QCoreApplication::quit(); });
  }

  testsupport::TempDir data_{"korvane-confirm"};
  int quits_ = 0;
};

TEST_F(Confirmations, DeletingARunningForwardSaysItStopsFirst) {
  auto built = build_test_workspace(data_.path());
  Workspace* w = built->workspace;
  hosts::Id forward = 0;
  w->hosts()->update([&](hosts::HostData& d) {
    auto host = hosts::add_host(
        d, hosts::new_host_draft("127.0.0.1", testsupport::free_loopback_port(), "me", true, std::nullopt));
    ASSERT_TRUE(host);
    hosts::ForwardDraft draft;
    draft.host_id = *host;
    draft.name = "web";
    draft.bind_host = "127.0.0.1";
    draft.bind_port = 8080;
    draft.target = hosts::ForwardTarget{"127.0.0.1", 80};
    forward = hosts::add_forward(d, draft).value_or(0);
  });
  ASSERT_NE(forward, 0u);
  int saves = 0;
  w->hosts()->observe([&] { ++saves; });

  // Stopped: no word about stopping; cancelling keeps it.
  dispatch(w, app::ActionId::DeleteForward, app::RecordId{static_cast<std::uint64_t>(forward)});
  auto* dialog = open_dialog(w, "forward-delete-dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(description_of(dialog).contains("running"));
  dialog->cancel();
  EXPECT_EQ(w->hosts()->data().forwards.size(), 1u);
  EXPECT_EQ(saves, 0);

  // Started through the window's own action, it is connecting (nothing listens on the
  // host's port): that counts as running until the event loop hears of the failure.
  dispatch(w, app::ActionId::StartForward, app::RecordId{static_cast<std::uint64_t>(forward)});
  ASSERT_TRUE(w->forward_running(forward));
  dispatch(w, app::ActionId::DeleteForward, app::RecordId{static_cast<std::uint64_t>(forward)});
  dialog = open_dialog(w, "forward-delete-dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(description_of(dialog).contains("This forward is running and will be stopped first."));
  dialog->confirm();
  EXPECT_TRUE(w->hosts()->data().forwards.empty());
  EXPECT_EQ(saves, 1) << "the store's effects ran in the same update";
  dispatch(w, app::ActionId::DeleteForward, app::RecordId{static_cast<std::uint64_t>(forward)});
  QTest::qWait(50);  // a while in which a dialog, were one asked for, would show
  EXPECT_EQ(w->findChild<shared::Dialog*>("forward-delete-dialog"), nullptr) << "a forward that is gone asks nothing";
}

TEST_F(Confirmations, SyncQuestionsAgreeOnlyWhenConfirmed) {
  auto built = build_test_workspace(data_.path());
  Workspace* w = built->workspace;
  auto sync = std::make_shared<RecordingSync>();
  testing::answer_agreements_with(*sync_binding_of(*w), sync);

  // The notice's button: the notice goes, then the mass-delete question comes.
  sync->question = SyncWaitsForMassDelete{3, 40};
  auto* area = shared::notification_area(&built->window);
  const std::size_t before = shared::testing::toasts(area).size();
  show_mass_delete_notice(*w, 3);
  ASSERT_EQ(shared::testing::toasts(area).size(), before + 1);
  auto* review = ui::find_element<QAbstractButton>(&built->window, "review-sync-notice");
  ASSERT_NE(review, nullptr);
  QTest::mouseClick(review, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::toasts(area).size() == before; }, 3000));
  auto* dialog = open_dialog(w, "sync-mass-delete-dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Delete 3 records everywhere?");
  EXPECT_TRUE(description_of(dialog).contains("40 records in all."));
  dialog->cancel();
  EXPECT_TRUE(sync->calls.empty()) << "cancelling leaves the deletion unapproved";

  dispatch(w, app::ActionId::ReviewSync);
  dialog = open_dialog(w, "sync-mass-delete-dialog");
  ASSERT_NE(dialog, nullptr);
  dialog->confirm();
  EXPECT_EQ(sync->calls, (std::vector<std::string>{"agree-delete", "request"}));

  sync->calls.clear();
  sync->question = SyncWaitsForRejoin{};
  dispatch(w, app::ActionId::ReviewSync);
  dialog = open_dialog(w, "sync-rejoin-dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Rejoin sync?");
  dialog->confirm();
  EXPECT_EQ(sync->calls, (std::vector<std::string>{"agree-rejoin", "request"}));

  // A confirmation given after the service is gone does nothing.
  auto late = mass_delete_confirmed(std::weak_ptr<SyncAgreements>(sync));
  testing::answer_agreements_with(*sync_binding_of(*w), nullptr);
  sync.reset();
  late();
}

// Reviewed from the settings page, not from the warning: the question says in words of its own
// what the warning says, so the warning stays drawn in the window, not over the question,
// whose Review… would ask the same question a second time over the first; and it is still
// there once the question is cancelled.
TEST_F(Confirmations, TheSyncWarningStaysInTheWindowWhileItsQuestionIsAsked) {
  auto built = build_test_workspace(data_.path());
  Workspace* w = built->workspace;
  auto sync = std::make_shared<RecordingSync>();
  testing::answer_agreements_with(*sync_binding_of(*w), sync);
  const struct {
    SyncQuestion question;
    sync_service::SyncAttention attention;
    const char* dialog;
  } cases[] = {
      {SyncWaitsForMassDelete{3, 40}, sync_service::attention::MassDelete{3, 40}, "sync-mass-delete-dialog"},
      {SyncWaitsForRejoin{}, sync_service::attention::Removed{}, "sync-rejoin-dialog"},
  };
  // The sync warning on show, and the window it is drawn in.
  const auto warning = [&]() -> shared::Toast* {
    for (auto* t : shared::testing::toasts(shared::notification_area(&built->window)))
      if (t->notification().id == std::optional<std::string>(kSyncNoticeId)) return t;
    return nullptr;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    sync->question = c.question;
    show_sync_attention_notice(*w, c.attention);
    ASSERT_NE(warning(), nullptr);
    const QString said = warning()->notification().message;
    dispatch(w, app::ActionId::ReviewSync);
    auto* dialog = open_dialog(w, c.dialog);
    ASSERT_NE(dialog, nullptr);
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    ASSERT_NE(warning(), nullptr);
    EXPECT_EQ(warning()->window(), &built->window) << "drawn over the question";
    EXPECT_EQ(ui::find_element<QAbstractButton>(dialog, "review-sync-notice"), nullptr);
    // The question's own notices are still drawn over it.
    shared::push_notification(&built->window, shared::form_error_notification(QStringLiteral("Enter a name.")));
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    EXPECT_EQ(shared::testing::toasts(shared::notification_area(&built->window)).back()->window(), dialog);
    QPointer<shared::Dialog> alive(dialog);
    dialog->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(alive); }));
    ASSERT_NE(warning(), nullptr) << "cancelling leaves the warning";
    EXPECT_TRUE(shared::testing::readable(warning()));
    EXPECT_EQ(warning()->notification().message, said);
    dismiss_sync_notice(*w);
  }
  EXPECT_TRUE(sync->calls.empty());
}

TEST_F(Confirmations, QuittingAsksWhileSessionsAreOpen) {
  auto built = build_test_workspace(data_.path());
  Workspace* w = built->workspace;
  const auto* guard = app::close_guard();
  ASSERT_NE(guard, nullptr);
  EXPECT_FALSE((*guard)(&built->window)) << "nothing open: no question";

  w->open_local_terminal_tab(w->start_local_shell());
  ASSERT_TRUE((*guard)(&built->window));
  auto* dialog = open_dialog(w, "quit-dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Quit");
  EXPECT_TRUE(description_of(dialog).contains("All open sessions and tabs will close."));
  EXPECT_TRUE((*guard)(&built->window)) << "asked again: the one question stays";
  EXPECT_EQ(w->findChildren<shared::Dialog*>("quit-dialog").size(), 1u);
  dialog->cancel();
  EXPECT_EQ(quits_, 0);

  // A pending sync round runs instead of the quit.
  auto sync = std::make_shared<RecordingSync>();
  sync->pending_round = true;
  testing::answer_agreements_with(*sync_binding_of(*w), sync);
  ASSERT_TRUE((*guard)(&built->window));
  open_dialog(w, "quit-dialog")->confirm();
  EXPECT_EQ(sync->calls, (std::vector<std::string>{"run-pending"}));
  EXPECT_EQ(quits_, 0);
  sync->pending_round = false;
  ASSERT_TRUE((*guard)(&built->window));
  open_dialog(w, "quit-dialog")->confirm();
  EXPECT_EQ(quits_, 1);

  // Asked not to ask: the window closes at once.
  settings::update_settings(*w->settings(), [](settings::AppSettings& s) { s.window.confirm_quit = false; });
  EXPECT_FALSE((*guard)(&built->window));

  // Confirmed after the workspace is gone: quits all the same.
  auto late = quit_confirmed(QPointer<Workspace>(w));
  built.reset();
  late();
  EXPECT_EQ(quits_, 2);
  EXPECT_EQ(app::close_guard(), nullptr) << "the guard went with its workspace";
}

}  // namespace
}  // namespace korvane::workspace
