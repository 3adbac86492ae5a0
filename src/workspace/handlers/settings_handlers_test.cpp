// The settings tab as the workspace opens, brings forward and closes it, by keyboard.
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QListWidget>
#include <QTest>

#include "app/actions/action.h"
#include "app/shortcuts/install.h"
#include "hosts/data/store_ops.h"
#include "shared/dialog.h"
#include "i18n/i18n.h"
#include "settings_panel/settings_panel.h"
#include "shared/input.h"
#include "settings_panel/settings_view.h"
#include "shared/tabs.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/handlers/settings_handlers.h"
#include "shared/testing/tab_title.h"
#include "settings_panel/testing/settings_pages.h"
#include "settings_panel/testing/settings_view_watch.h"
#include "settings_panel/testing/settings_panel_watch.h"

namespace korvane::workspace {
namespace {

using settings_panel::SettingsPanel;

// Builds a workspace over a temporary folder for each test. The folder is declared first, so it is
// destroyed last and outlives the workspace that uses it.
struct SettingsTab : ::testing::Test {
  testsupport::TempDir data_;
  std::unique_ptr<TestWorkspace> built_ = build_test_workspace(data_.path());
  Workspace* w = built_->workspace;

  void SetUp() override {
    // The settings tab is opened later, inside the tests, so its texts are already in English when
    // they are compared.
    i18n::set_locale("en");
    app::shortcuts::init_shortcuts();
    built_->window.activateWindow();
    // Key clicks and focus checks depend on the window being active; without this wait they could
    // run too early.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&built_->window));
  }
  // The locale is shared by the whole process, so it is set again here for whatever test runs
  // next.
  void TearDown() override { i18n::set_locale("zh-CN"); }

  void dispatch(app::ActionId id) { ui::dispatch_action(w, ui::ActionValue(app::make_action(id))); }
  // Ctrl+, as the user types it, wherever the focus is.
  void press_open() {
    // With nothing focused, the key goes to the workspace itself, so the shortcut can be tried
    // right after start or after the last tab has closed.
    QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : w;
    QTest::keyClick(at, Qt::Key_Comma, Qt::ControlModifier);
  }
  SettingsPanel* panel() const { return static_cast<SettingsPanel*>(w->dock_tabs().panels().settings_tab()); }
  // Counts widgets by object name in the whole window, not through the dock. A second panel, or
  // one removed from the dock but not yet destroyed, therefore shows up here.
  int open_panels() const { return int(built_->window.findChildren<QWidget*>(QStringLiteral("settings")).size()); }
  bool search_focused() const {
    SettingsPanel* const shown = panel();
    return shown != nullptr &&
           QApplication::focusWidget() == settings_panel::testing::search_field(settings_panel::testing::view(*shown));
  }
};

TEST_F(SettingsTab, CtrlCommaOpensOneTabWithTheFocusInItsSearch) {
  press_open();
  ASSERT_NE(panel(), nullptr);
  // Focus may arrive only after events have run, so this waits for it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return search_focused(); }));
  EXPECT_EQ(w->active_tab()->kind, app::TabKind::Settings);
  auto* title = ui::find_element<shared::ClosableTabTitle>(w, "settings-tab");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(shared::testing::tab_title_name(title), "Settings");
  auto* list = ui::find_element<QListWidget>(panel(), "settings-categories");
  ASSERT_NE(list, nullptr);
  // The category count and positions are part of the test: adding or reordering categories changes
  // these numbers and the indices used in the tests below.
  ASSERT_EQ(list->count(), 10);
  EXPECT_EQ(list->item(0)->text(), "Appearance");
  EXPECT_EQ(list->item(8)->text(), "General");

  // Elsewhere, a second Ctrl+, brings the same tab forward.
  SettingsPanel* first = panel();
  ASSERT_NE(first, nullptr);
  list->setFocus();
  // Moves the list from row 0 to row 1, which is the selected category expected after the tab is
  // brought forward again.
  QTest::keyClick(list, Qt::Key_Down);
  press_open();
  EXPECT_EQ(panel(), first);
  EXPECT_EQ(open_panels(), 1);
  EXPECT_TRUE(search_focused());
  EXPECT_EQ(settings_panel::testing::selected_category(*first), 1u) << "bringing it forward keeps its category";
}

TEST_F(SettingsTab, AssistantSettingsShowItsCategoryWithTheSearchCleared) {
  dispatch(app::ActionId::OpenSettings);
  SettingsPanel* const opened = panel();
  ASSERT_NE(opened, nullptr);
  // Starts from another category and a filled search, so the action has to change both: category 3
  // becomes 6 and "font" becomes empty.
  settings_panel::testing::view(*opened).show_category(3);
  settings_panel::testing::search_field(settings_panel::testing::view(*opened))->setText("font");
  dispatch(app::ActionId::OpenAssistantSettings);
  EXPECT_EQ(open_panels(), 1);
  SettingsPanel* const shown = panel();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(settings_panel::testing::selected_category(*shown), 6u);
  // The row selected in the list and the page on show are checked separately, since one could
  // change without the other.
  EXPECT_EQ(settings_panel::testing::shown_category(settings_panel::testing::view(*shown)), 6);
  EXPECT_TRUE(settings_panel::testing::search_field(settings_panel::testing::view(*shown))->text().isEmpty());
  EXPECT_EQ(settings_panel::testing::generation(*shown), 1u);
  EXPECT_TRUE(search_focused());
}

TEST_F(SettingsTab, ClosedByItsButtonAndOpenedAgainOnAppearance) {
  dispatch(app::ActionId::OpenSettings);
  SettingsPanel* const opened = panel();
  ASSERT_NE(opened, nullptr);
  // Leaves a category and a search text behind that the panel opened later must not take over.
  settings_panel::testing::view(*opened).show_category(4);
  settings_panel::testing::search_field(settings_panel::testing::view(*opened))->setText("keys");
  auto* close = ui::find_element<QAbstractButton>(w, "close-settings");
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_EQ(panel(), nullptr);
  // The dock forgets the panel at once, but the widget is destroyed by a deferred delete. No event
  // loop is running here to carry that out, so it is sent by hand before the widgets are counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(open_panels(), 0);
  // Settings was the only tab, so closing it leaves none active.
  EXPECT_FALSE(w->active_tab());

  press_open();
  SettingsPanel* const again = panel();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(settings_panel::testing::selected_category(*again), 0u);
  EXPECT_TRUE(settings_panel::testing::search_field(settings_panel::testing::view(*again))->text().isEmpty());
  // CloseSettings with no tab open does nothing.
  dispatch(app::ActionId::CloseSettings);
  // The dispatch above closes the tab; this one finds none.
  dispatch(app::ActionId::CloseSettings);
  EXPECT_EQ(panel(), nullptr);
}

}  // namespace
}  // namespace korvane::workspace

namespace korvane::workspace {
namespace {

// A dialog that has been answered may still be a child of the workspace, so only one whose outcome
// is still Open counts. Null therefore means that nothing is being asked.
shared::Dialog* open_dialog(Workspace* w) {
  for (auto* d : w->findChildren<shared::Dialog*>())
    if (d->outcome() == shared::Dialog::Outcome::Open) return d;
  return nullptr;
}

void send(Workspace* w, app::ActionId id, app::Payload payload) {
  ui::dispatch_action(w, ui::ActionValue(app::make_action(id, std::move(payload))));
}

TEST_F(SettingsTab, FullAccessAsksFirstAndCancelKeepsTheMode) {
  using settings::AssistantApproval;
  // Reads the record anew at each call, so every check sees the stored mode and not an earlier
  // copy.
  const auto approval = [&] { return w->settings()->record().assistant.approval; };
  send(w, app::ActionId::SetAssistantApproval, app::ApprovalChoice{app::ApprovalMode::FullAccess});
  ASSERT_NE(open_dialog(w), nullptr);
  open_dialog(w)->cancel();
  // Nobody has set a mode yet, so this is the one the workspace starts with, and cancelling leaves
  // it in place.
  EXPECT_EQ(approval(), AssistantApproval::ApproveForMe);

  send(w, app::ActionId::SetAssistantApproval, app::ApprovalChoice{app::ApprovalMode::Ask});
  EXPECT_EQ(open_dialog(w), nullptr) << "only full access asks";
  EXPECT_EQ(approval(), AssistantApproval::Ask);

  send(w, app::ActionId::SetAssistantApproval, app::ApprovalChoice{app::ApprovalMode::FullAccess});
  ASSERT_NE(open_dialog(w), nullptr);
  open_dialog(w)->confirm();
  EXPECT_EQ(approval(), AssistantApproval::FullAccess);
  // Full access is already stored, so choosing it again has nothing to confirm.
  send(w, app::ActionId::SetAssistantApproval, app::ApprovalChoice{app::ApprovalMode::FullAccess});
  EXPECT_EQ(open_dialog(w), nullptr) << "already full access";
}

TEST_F(SettingsTab, DeletingTheDefaultModelServiceClearsTheDefault) {
  // Two services are added, so the test can show that deleting one leaves the other alone.
  const hosts::Id kept = w->hosts()->update([](hosts::HostData& d) {
    return hosts::add_ai_provider(d, {"Kept", hosts::ProviderProtocol::OpenAi, "https://a.example", {"m"}, {}});
  });
  const hosts::Id gone = w->hosts()->update([](hosts::HostData& d) {
    return hosts::add_ai_provider(d, {"Gone", hosts::ProviderProtocol::Anthropic, "https://b.example", {"x"}, {}});
  });
  // The service just added is the last in the list. The settings name a service by this public id,
  // while the delete action below takes the numeric record id, so the deletion has to match the
  // two.
  const std::string gone_public = w->hosts()->data().ai_providers.back().public_id;
  send(w, app::ActionId::SetDefaultAiModel, app::ModelChoice{gone_public, "x"});
  EXPECT_EQ(w->settings()->record().assistant.provider, gone_public);

  send(w, app::ActionId::DeleteAiProvider, app::RecordId{std::uint64_t(gone)});
  ASSERT_NE(open_dialog(w), nullptr);
  EXPECT_EQ(w->hosts()->data().ai_providers.size(), 2u) << "nothing goes before the answer";
  open_dialog(w)->confirm();
  // Stops the test if the list has another size, since the next line reads its first entry.
  ASSERT_EQ(w->hosts()->data().ai_providers.size(), 1u);
  EXPECT_EQ(w->hosts()->data().ai_providers[0].id, kept);
  // Provider and model are cleared together; a model name left alone would point to no service.
  EXPECT_FALSE(w->settings()->record().assistant.provider);
  EXPECT_FALSE(w->settings()->record().assistant.model);
}

}  // namespace
}  // namespace korvane::workspace
