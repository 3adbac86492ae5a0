// The tool panels' dialogs in the real window of a remote terminal: they stand beside the
// workspace, not inside it, and each control in them is clicked as the user does, its
// action travelling the program's own way to the workspace. The Kubernetes tool against a
// loopback sshd whose host runs Debian's kubectl against the fake API server; the services
// tool against one whose host looks like it runs systemd.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/kubernetes_tool.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QClipboard>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QTabBar>
#include <QTest>

#include "app/actions/action.h"
#include "app/shortcuts/install.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "kubernetes/details.h"
#include "kubernetes/mutation_flow.h"
#include "kubernetes/panel.h"
#include "kubernetes/relation_view.h"
#include "kubernetes/resource_rows.h"
#include "kubernetes/testing/details_state.h"
#include "services/service_panel.h"
#include "services/service_rows.h"
#include "services/testing/shimmed_systemd.h"
#include "settings/changes.h"
#include "settings/store.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/code_editor.h"
#include "shared/dialog.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/testing/widget_testing.h"
#include "testsupport/kube_api.h"
#include "testsupport/process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/tool_panels.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/shell/testing/quick_shell_sshd.h"
#include "workspace/shell/workspace.h"
#include "shared/testing/notices.h"
#include "kubernetes/testing/panel_watch.h"
#include "kubernetes/testing/relation_view_watch.h"

namespace korvane::workspace {
namespace {
using namespace tool_testing;
using kubernetes::DetailsTab;
using kubernetes::KubernetesDetails;
using kubernetes::KubernetesPanel;
using kubernetes::ResourceKind;
using kubernetes::testing::state_of;
using Json = testsupport::KubeApiServer::Json;

// The steps share one pod and one open dialog, so their order matters: the overview, copy,
// refresh, log and relationship checks need the pod alive, and the deletion that ends it comes
// last. The waits between steps are there because the effects of a click arrive later than the
// click.
TEST_F(KubernetesTool, TheDetailsDialogsControlsReachTheCluster) {
  // kubectl run labels a pod with run=<name>, which is where the run=web expected in the labels
  // row comes from.
  api_.add(api_.dry_run({"run", "web", "--image=nginx", "-n", "prod"}));
  // One line of log on purpose: the Logs check further down waits for a total of exactly 1.
  api_.set_pod_log("prod", "web", "2024-05-01T10:00:00Z GET /health 200\n");
  KubernetesPanel* panel = open_panel();
  ASSERT_NE(panel, nullptr);
  KubernetesDetails* details = open_row(*panel, "web");
  ASSERT_NE(details, nullptr);

  shoot("k8s-details");
  // The dialog follows the window: 58 rem at most, 94% of its width, 90% of its height.
  shared::Dialog* dialog = visible_dialog("k8s-detail-dialog");
  QWidget* window = panel->window();
  // The first size gives min(58 rem, 1316) by 810, the second min(58 rem, 752) by 540. If 58 rem
  // came to 928 px, the rem limit would decide the wide window and the 94% share the narrow one,
  // so both sides of the minimum would be met.
  for (const QSize size : {QSize(1400, 900), QSize(800, 600)}) {
    window->resize(size);
    EXPECT_TRUE(wait_for(
        [&] {
          return dialog->width() == std::min(shared::kit_style().px(58), size.width() * 94 / 100) &&
                 dialog->maximumHeight() == size.height() * 9 / 10;
        },
        5000))
        << dialog->width() << " for " << size.width();
  }
  // The loop ends at 800x600; the larger size is put back before any control is clicked.
  window->resize(1400, 900);
  // The value of the overview row `id` on show, if one is.
  const auto overview = [&](const char* id) -> std::optional<QString> {
    // An empty optional means that no visible row has the id, which stays distinct from a row
    // whose value is empty. Hidden rows are passed over, so a property that exists but is folded
    // away counts as not shown; with several visible rows the last one wins.
    std::optional<QString> found;
    for (QWidget* row : details->findChildren<QWidget*>(QString::fromLatin1(id)))
      if (row->isVisible())
        if (auto* value = ui::find_element<QLabel>(row, "value-cell")) found = value->text();
    return found;
  };
  // Show all properties brings the secondary ones (the labels) on show, and hides them again.
  ASSERT_TRUE(wait_for([&] { return overview("k8s-overview:k8s.phase") == "Running"; }, 5000));
  // This means something only after the wait for the phase: before the overview is filled the
  // labels would be missing anyway, and the check would pass without proving that they are
  // secondary.
  EXPECT_EQ(overview("k8s-overview:k8s.labels"), std::nullopt);
  click(shown(details, "k8s-more-properties"));
  EXPECT_TRUE(wait_for([&] { return overview("k8s-overview:k8s.labels") == "run=web"; }, 5000))
      << overview("k8s-overview:k8s.labels").value_or("none").toStdString();
  // Looked up again after the click rather than kept from before, since the same id now has to
  // carry the text for folding.
  auto* fewer = qobject_cast<QAbstractButton*>(shown(details, "k8s-more-properties"));
  ASSERT_NE(fewer, nullptr);
  EXPECT_EQ(fewer->text(), "Hide secondary properties");
  // Emptied first, so that a text left by an earlier copy can't satisfy the wait for "web".
  QApplication::clipboard()->clear();
  click(shown(details, "k8s-copy-overview"));
  EXPECT_TRUE(wait_for([] { return QApplication::clipboard()->text().contains("web"); }, 5000));

  // Refresh reads the pod again and shows what another client changed; all properties stay on show.
  api_.touch("v1", "pods", "prod", "web", [](Json& pod) {
    // The change touches one primary property, the phase, and one secondary property, the labels.
    // Seeing both after the refresh shows that the whole overview was filled anew and that the
    // unfolded state outlived it.
    pod["status"]["phase"] = "Succeeded";
    pod["metadata"]["labels"]["tier"] = "front";
  });
  // The requests recorded while the dialog opened include reads of this pod; without clearing them
  // before the click, the wait below could be met by one of those.
  api_.clear_requests();
  click(ui::find_element(details, "k8s-detail-refresh"));
  EXPECT_TRUE(wait_for([&] { return !api_.requests_to("GET /api/v1/namespaces/prod/pods/web").empty(); }));
  ASSERT_TRUE(wait_for([&] { return !state_of(*details).loading(); }));
  EXPECT_TRUE(wait_for([&] { return overview("k8s-overview:k8s.phase") == "Succeeded"; }, 5000))
      << overview("k8s-overview:k8s.phase").value_or("none").toStdString();
  EXPECT_TRUE(wait_for([&] { return overview("k8s-overview:k8s.labels") == "run=web, tier=front"; }, 5000))
      << overview("k8s-overview:k8s.labels").value_or("none").toStdString();
  // The third press of the same button in effect reverses the first: the labels row must vanish
  // again, which the helper reports as an empty optional.
  click(shown(details, "k8s-more-properties"));
  EXPECT_TRUE(wait_for([&] { return !overview("k8s-overview:k8s.labels"); }, 5000));

  // The Logs tab shows its page and asks the server for the pod's log.
  api_.clear_requests();
  // The request record was emptied just before this click, so a log request found below was made
  // after the tab was chosen.
  click_tab(*details, "Logs");
  ASSERT_TRUE(wait_for([&] { return state_of(*details).active_tab() == DetailsTab::Logs; }, 5000));
  EXPECT_TRUE(ui::find_element(details, "k8s-log-lines")->isVisible());
  EXPECT_TRUE(wait_for([&] { return !api_.requests_to("GET /api/v1/namespaces/prod/pods/web/log?").empty(); }));
  EXPECT_TRUE(wait_for([&] { return state_of(*details).log_total_lines() == 1; }));
  shoot("k8s-logs");

  click_tab(*details, "Relationships");
  ASSERT_TRUE(wait_for([&] { return kubernetes::testing::loaded(details->relations()); }));
  shoot("k8s-relations");

  // Delete, confirmed: the pod is gone, and the panel reads its list again.
  click_tab(*details, "Details");
  // Clicking waits until the details page is the active one again, because the Delete button is
  // pressed there after a visit to two other tabs.
  ASSERT_TRUE(wait_for([&] { return state_of(*details).active_tab() == DetailsTab::Details; }, 5000));
  // Taken before Delete is clicked. Read after the confirmation, it could already include the new
  // listing, and the final wait for a higher generation would then have nothing left to see.
  const auto listed = kubernetes::testing::generation(*panel);
  click(ui::find_element(details, "k8s-delete"));
  ASSERT_TRUE(wait_for([] { return visible_dialog("k8s-confirm-operation") != nullptr; }, 10000));
  click(ui::find_element(visible_dialog("k8s-confirm-operation"), "confirm"));
  // A null object is how the fake API server reports that the pod no longer exists, so this looks
  // at the cluster's state and not at what the panel shows.
  EXPECT_TRUE(wait_for([&] { return api_.object("v1", "pods", "prod", "web").is_null(); }));
  EXPECT_TRUE(wait_for([&] { return kubernetes::testing::generation(*panel) > listed; }));
}

// The shortcut is sent as a key event and not by calling a save function, so the key binding, the
// confirmation and the write to the cluster are all on the path. The stored replica count at the
// end is the proof that the whole path was taken.
TEST_F(KubernetesTool, CtrlSInTheYamlEditorSavesThroughItsConfirmation) {
  api_.add(api_.dry_run({"create", "deployment", "web", "--image=nginx", "--replicas=2", "-n", "shop"}));
  KubernetesPanel* panel = open_panel(ResourceKind::Deployment);
  ASSERT_NE(panel, nullptr);
  KubernetesDetails* details = open_row(*panel, "web");
  ASSERT_NE(details, nullptr);
  click(ui::find_element(details, "k8s-edit"));
  // Editing starts some time after the click, so the text is read and replaced only once the edit
  // session reports that it is open.
  ASSERT_TRUE(wait_for([&] { return details->edits().editing(); }, 10000));
  auto* editor = ui::find_element<shared::CodeEditor>(details, "k8s-yaml-editor");
  // The replacement relies on the YAML holding "replicas: 2", as the Deployment was created. If
  // that text were absent nothing would change, and the last wait would fail with the count still
  // at 2.
  editor->set_text(editor->text().replace("replicas: 2", "replicas: 4"));
  editor->setFocus();
  // The focus can sit on a widget inside the editor, and a key has to go to the widget that holds
  // it. With no focused widget in the application, the editor itself receives the key.
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : editor;
  QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(wait_for([] { return visible_dialog("k8s-confirm-operation") != nullptr; }, 10000));
  click(ui::find_element(visible_dialog("k8s-confirm-operation"), "confirm"));
  EXPECT_TRUE(wait_for([&] { return api_.object("apps/v1", "deployments", "shop", "web")["spec"]["replicas"] == 4; }));
}

// Live logs go on after a visit to another tab: coming back to Logs reads again.
TEST_F(KubernetesTool, LiveLogsGoOnAfterLeavingAndComingBackToLogs) {
  api_.add(api_.dry_run({"run", "web", "--image=nginx", "-n", "prod"}));
  api_.set_pod_log("prod", "web", "2024-05-01T10:00:00Z a\n");
  KubernetesPanel* panel = open_panel();
  ASSERT_NE(panel, nullptr);
  KubernetesDetails* details = open_row(*panel, "web");
  ASSERT_NE(details, nullptr);
  click_tab(*details, "Logs");
  // Waits for the line and for the end of the read that brought it, so live reading is switched on
  // from a settled page with one line.
  ASSERT_TRUE(wait_for([&] { return state_of(*details).log_total_lines() == 1 && !state_of(*details).log_reading(); }));
  click(ui::find_element(details, "k8s-log-live"));
  ASSERT_TRUE(wait_for([&] { return state_of(*details).log_live(); }, 5000));

  click_tab(*details, "Commands");
  ASSERT_TRUE(wait_for([&] { return state_of(*details).active_tab() == DetailsTab::Commands; }, 5000));
  // The second line is added while Commands is the active tab, so the total was last seen at 1
  // when the test goes back to Logs.
  api_.set_pod_log("prod", "web", "2024-05-01T10:00:00Z a\n2024-05-01T10:00:01Z b\n");
  click_tab(*details, "Logs");
  ASSERT_TRUE(wait_for([&] { return state_of(*details).active_tab() == DetailsTab::Logs; }, 5000));
  EXPECT_TRUE(ui::find_element<shared::CheckBase>(details, "k8s-log-live")->isChecked());
  EXPECT_TRUE(wait_for([&] { return state_of(*details).log_total_lines() == 2; }));
  // And every 2 s after that.
  api_.set_pod_log("prod", "web", "2024-05-01T10:00:00Z a\n2024-05-01T10:00:01Z b\n2024-05-01T10:00:02Z c\n");
  // No click or tab change comes between the new line and this wait, so the total can go from 2 to
  // 3 only if reading goes on by itself.
  EXPECT_TRUE(wait_for([&] { return state_of(*details).log_total_lines() == 3; }));
}

// Every way of closing an edited YAML asks first, also once the panel follows no terminal.
TEST_F(KubernetesTool, AnEditedYamlIsNeverClosedWithoutAQuestion) {
  api_.add(api_.dry_run({"create", "deployment", "web", "--image=nginx", "--replicas=2", "-n", "shop"}));
  KubernetesPanel* panel = open_panel(ResourceKind::Deployment);
  ASSERT_NE(panel, nullptr);
  // Kept outside the helper so that the test can later put back exactly the text that the editor
  // first showed.
  QString loaded;
  // Opens the Deployment and changes its YAML in the editor, as the user does.
  const auto open_and_edit = [&](bool change) {
    KubernetesDetails* d = open_row(*panel, "web");
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(wait_for([&] { return !state_of(*d).related_pods_loading(); }));
    click(ui::find_element(d, "k8s-edit"));
    ASSERT_TRUE(wait_for([&] { return d->edits().editing(); }, 10000));
    auto* editor = ui::find_element<shared::CodeEditor>(d, "k8s-yaml-editor");
    loaded = editor->text();
    // The replacement runs on a copy, because QString::replace changes the string in place and the
    // loaded text must stay as it was.
    if (change) editor->set_text(QString(loaded).replace("replicas: 2", "replicas: 9"));
  };
  // Asks the panel for its details on each call, since the first view is closed and another one
  // opened during the test.
  const auto editor_text = [&] {
    return ui::find_element<shared::CodeEditor>(panel->details(), "k8s-yaml-editor")->text();
  };

  // A draft changed back to the loaded text closes at once.
  ASSERT_NO_FATAL_FAILURE(open_and_edit(true));
  // The draft was changed and then set back, so this tells a comparison of texts from a mere "was
  // touched" mark: 2, then 9, then 2 again must count as unedited.
  ui::find_element<shared::CodeEditor>(panel->details(), "k8s-yaml-editor")->set_text(loaded);
  QTest::keyClick(visible_dialog("k8s-detail-dialog"), Qt::Key_Escape);
  ASSERT_TRUE(wait_for([&] { return panel->details() == nullptr && !visible_dialog("k8s-detail-dialog"); }, 5000));
  EXPECT_EQ(visible_dialog("k8s-discard-dialog"), nullptr);

  ASSERT_NO_FATAL_FAILURE(open_and_edit(true));
  shared::Dialog* details_dialog = visible_dialog("k8s-detail-dialog");
  ASSERT_NE(details_dialog, nullptr);
  struct Gesture {
    const char* name;
    std::function<void()> make;
  };
  // The gestures hold the dialog by reference and run one after another on the same one. That
  // works because every round answers the question with Keep, which leaves the dialog and its
  // draft in place for the next.
  const Gesture gestures[] = {
      {"the close action",
       [&] {
         ui::dispatch_action(panel, ui::ActionValue(app::make_action(
                                        app::ActionId::KubernetesAction,
                                        app::KubernetesCommand{app::KubernetesCommandKind::CloseDetails})));
       }},
      {"Escape", [&] { QTest::keyClick(details_dialog, Qt::Key_Escape); }},
      {"the dialog's close button", [&] { click(ui::find_element(details_dialog, "dialog-close")); }},
      {"the window's close", [&] { details_dialog->close(); }},
  };
  for (const auto& g : gestures) {
    SCOPED_TRACE(g.name);
    g.make();
    ASSERT_TRUE(wait_for([] { return visible_dialog("k8s-discard-dialog") != nullptr; }, 5000));
    shared::Dialog* question = visible_dialog("k8s-discard-dialog");
    EXPECT_EQ(question->windowTitle(), "Discard changes to Deployment shop/web?");
    EXPECT_TRUE(details_dialog->isVisible());
    // Keep: the question goes, the draft stays as it was.
    click(ui::find_element(question, "close"));
    // The question must be gone before the next round starts; otherwise that round's wait would
    // find the old question and pass without its gesture having done anything.
    ASSERT_TRUE(wait_for([] { return visible_dialog("k8s-discard-dialog") == nullptr; }, 5000));
    // Compares the pointers, so a dialog closed and built again with the same id would fail here.
    ASSERT_EQ(visible_dialog("k8s-detail-dialog"), details_dialog);
    ASSERT_NE(panel->details(), nullptr);
    EXPECT_TRUE(shared::testing::alive(panel->details()).edits().editing());
    EXPECT_TRUE(editor_text().contains("replicas: 9"));
  }

  // Leaving the terminal keeps the edited details on show; closing them then still asks.
  panel->follow({});
  // Lets queued events run first, so that a close or redraw posted by the change of terminal would
  // show in the checks below.
  QCoreApplication::processEvents();
  ASSERT_EQ(visible_dialog("k8s-detail-dialog"), details_dialog);
  EXPECT_TRUE(editor_text().contains("replicas: 9"));
  QTest::keyClick(details_dialog, Qt::Key_Escape);
  ASSERT_TRUE(wait_for([] { return visible_dialog("k8s-discard-dialog") != nullptr; }, 5000));
  // Discard: the details close and nothing was saved.
  click(ui::find_element(visible_dialog("k8s-discard-dialog"), "confirm"));
  ASSERT_TRUE(wait_for([&] { return panel->details() == nullptr && !visible_dialog("k8s-detail-dialog"); }, 5000));
  // The count is the one the Deployment was created with; 9 here would mean that the discarded
  // draft had reached the cluster.
  EXPECT_EQ(api_.object("apps/v1", "deployments", "shop", "web")["spec"]["replicas"], 2);
}

// The details a terminal left stay on show as not connected, with no control that would do
// nothing; the tool's going closes them, but an edited draft stays to be copied or discarded.
TEST_F(KubernetesTool, DetailsLeftByTheirTerminalOrToolOfferNoDeadControls) {
  api_.add(api_.dry_run({"run", "web", "--image=nginx", "-n", "prod"}));
  KubernetesPanel* panel = open_panel();
  ASSERT_NE(panel, nullptr);
  // A QPointer turns null when its widget is destroyed. The test uses that for the details and the
  // dialog, since closing destroys them and a plain pointer would dangle.
  QPointer<KubernetesDetails> details = open_row(*panel, "web");
  ASSERT_NE(details, nullptr);
  QPointer<shared::Dialog> dialog = visible_dialog("k8s-detail-dialog");
  Workspace* w = built_->workspace;

  // Another terminal of the host comes to the front.
  w->open_terminal_tab(host_);
  ASSERT_NE(w->terminal_panel(2), nullptr);
  auto* error = ui::find_element<QLabel>(details, "k8s-detail-error");
  // The label is found before it has anything to say, so both its visibility and its text are
  // waited for. The apostrophe is U+2019, and a plain one would not match.
  ASSERT_TRUE(wait_for([&] { return error->isVisible() && error->text() == "The terminal isn\u2019t connected"; }))
      << error->text().toStdString();
  EXPECT_EQ(visible_dialog("k8s-detail-dialog"), dialog) << "the view stays on show";
  EXPECT_FALSE(ui::find_element(details, "k8s-detail-refresh")->isEnabled());
  auto* tabs = ui::find_element<QTabBar>(details, "k8s-detail-tabs");
  for (int i = 0; i < tabs->count(); ++i) EXPECT_FALSE(tabs->isTabEnabled(i)) << tabs->tabText(i).toStdString();
  // A control may be absent from this view, in which case there is nothing to disable; those that
  // exist must be disabled.
  for (const char* id : {"k8s-edit", "k8s-delete", "k8s-more-properties", "k8s-copy-overview"})
    if (QWidget* control = ui::find_element(details, id)) {
      EXPECT_FALSE(control->isEnabled()) << id;
    }
  // The arrow key would move a tab bar to its next tab. With the tabs disabled, the key must leave
  // Details active, which covers the keyboard as well as the mouse.
  QTest::keyClick(tabs, Qt::Key_Right);
  QCoreApplication::processEvents();
  EXPECT_EQ(state_of(shared::testing::alive(details)).active_tab(), DetailsTab::Details);
  // The close button still closes.
  click(ui::find_element(dialog, "dialog-close"));
  // Waits for the dialog to be destroyed, not just hidden: the pointer tests false only then.
  ASSERT_TRUE(wait_for([&] { return !dialog; }, 5000));
}

// The tool hidden in the settings leaves its details on show as not connected, read or
// edited alike: a draft saves nothing and still asks before it goes, a read view closes.
class HiddenTool : public KubernetesTool, public ::testing::WithParamInterface<bool> {};

TEST_P(HiddenTool, LeavesItsDetailsOnShowAsNotConnected) {
  api_.add(api_.dry_run({"create", "deployment", "web", "--image=nginx", "--replicas=2", "-n", "shop"}));
  // False runs the test on a view that was only read, true on one with a changed draft.
  const bool edited = GetParam();
  {
    KubernetesPanel* panel = open_panel(ResourceKind::Deployment);
    ASSERT_NE(panel, nullptr);
    QPointer<KubernetesDetails> details = open_row(*panel, "web");
    ASSERT_NE(details, nullptr);
    QPointer<shared::Dialog> dialog = visible_dialog("k8s-detail-dialog");
    auto* editor = ui::find_element<shared::CodeEditor>(details, "k8s-yaml-editor");
    if (edited) {
      click(ui::find_element(details, "k8s-edit"));
      ASSERT_TRUE(wait_for([&] { return shared::testing::alive(details).edits().editing(); }, 10000));
      editor->set_text(editor->text().replace("replicas: 2", "replicas: 9"));
    }
    settings::update_settings(*built_->settings(), [](settings::AppSettings& s) {
      settings::set_sidebar_tool(s.sidebar_tools, settings::SidebarTool::Kubernetes, false);
    });
    // Once the sidebar has no Kubernetes panel, the panel pointer above may dangle, so the rest
    // goes through the details, the dialog and the editor, which are expected to outlive it.
    ASSERT_TRUE(
        wait_for([&] { return kubernetes_panel(*built_->workspace->chrome().tool_sidebar()) == nullptr; }, 5000));
    QCoreApplication::processEvents();
    ASSERT_EQ(visible_dialog("k8s-detail-dialog"), dialog) << "the details stay on show";
    EXPECT_EQ(ui::find_element<QLabel>(details, "k8s-detail-error")->text(), "The terminal isn\u2019t connected");
    EXPECT_FALSE(ui::find_element(details, "k8s-detail-refresh")->isEnabled());
    // The read view ends the test here; everything below concerns the draft.
    if (!edited) {
      click(ui::find_element(dialog, "dialog-close"));
      EXPECT_TRUE(wait_for([&] { return !dialog; }, 5000)) << "the close button still closes";
      return;
    }
    EXPECT_TRUE(editor->text().contains("replicas: 9"));
    // The editor stays enabled while Save is disabled: the text can be taken elsewhere but not
    // written to the cluster.
    EXPECT_TRUE(editor->isEnabled()) << "the draft can still be copied";
    EXPECT_FALSE(ui::find_element(details, "k8s-save-yaml")->isEnabled());
    EXPECT_FALSE(ui::find_element(details, "k8s-detail-refresh")->isEnabled());
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(wait_for([] { return visible_dialog("k8s-discard-dialog") != nullptr; }, 5000));
    click(ui::find_element(visible_dialog("k8s-discard-dialog"), "confirm"));
    EXPECT_TRUE(wait_for([&] { return !dialog; }, 5000));
    EXPECT_EQ(api_.object("apps/v1", "deployments", "shop", "web")["spec"]["replicas"], 2);
  }
}

// Bool() yields false and true, so each test of the fixture runs once as read and once as edited.
INSTANTIATE_TEST_SUITE_P(AsReadOrEdited, HiddenTool, ::testing::Bool());

class ServicesTool : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    trust_loopback_server(server_, home_.path(), data_.path());
    auto started = hosts::start_host_data(data_.path());
    ASSERT_FALSE(started.problem);
    auto draft = hosts::new_host_draft("127.0.0.1", server_.port(), server_.user(), true, std::nullopt);
    draft.name = "systemd";
    host_ = *hosts::add_host(started.data, std::move(draft));
    hosts::set_host_os(started.data, host_, hosts::OsKind::Debian);
    hosts::set_host_directory_follow(started.data, host_, false);
  }

  services::testing::ShimmedSystemd systemd_;
  testsupport::SshdServer server_{systemd_.options()};
  testsupport::TempDir data_{"korvane-services-workspace"};
  testsupport::TempDir home_{"korvane-home"};
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
  // Needs the home folder declared above it. On the way out HOME is restored before that folder's
  // object is destroyed.
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
  hosts::Id host_ = 0;
};

// A command of the details window closes it first; Stop then asks, and runs once confirmed.
TEST_F(ServicesTool, ADetailsCommandClosesTheWindowThenReachesTheHost) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1400, 900});
  Workspace* w = built->workspace;
  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ConnectHost,
                                                          app::RecordId{static_cast<std::uint64_t>(host_)})));
  ASSERT_NE(w->terminal_panel(1), nullptr);
  auto& view = w->terminal_panel(1)->view();
  // The tool is opened only after the session runs, because its list comes from the host; a
  // failure prints the server's log.
  ASSERT_TRUE(wait_for([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }))
      << server_.log();
  shared::testing::dismiss_all_notifications(w->window());
  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ToggleTool,
                                                          app::ToolChoice{settings::SidebarTool::Services})));
  services::ServicePanel* panel = nullptr;
  // The lambda assigns the pointer on each poll, so after a successful wait it holds the panel
  // that was found.
  ASSERT_TRUE(wait_for([&] { return (panel = service_panel(*w->chrome().tool_sidebar())) != nullptr; }, 5000));
  auto* rows = ui::find_element<QListView>(panel, "services-rows");
  ASSERT_NE(rows, nullptr);
  int nginx = -1;
  // The rows arrive after the panel does, so the model is searched again on each poll. The row is
  // found by its element id and not by its position, and the index stays -1 until it appears.
  ASSERT_TRUE(wait_for([&] {
    for (int i = 0; i < rows->model()->rowCount(); ++i)
      if (rows->model()->index(i, 0).data(services::ElementIdRole).toString() == "service:nginx.service") nginx = i;
    return nginx >= 0;
  }));
  shoot("services-panel");
  const auto* model = static_cast<const services::ServiceListModel*>(rows->model());
  // The row's buttons are rectangles computed by the delegate, not widgets that could be looked
  // up. The delegate is asked for them with the row's rectangle in viewport coordinates, and the
  // click goes to the viewport at the centre of the last one, which opens the details.
  const auto buttons =
      services::ServiceRowDelegate::buttons(*model->unit_at(nginx), rows->visualRect(model->index(nginx, 0)));
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, buttons.back().rect.center());
  ASSERT_TRUE(wait_for([] { return visible_dialog("service-details-dialog") != nullptr; }, 10000));
  QPointer<shared::Dialog> details = visible_dialog("service-details-dialog");
  ASSERT_TRUE(
      wait_for([&] { return shared::testing::alive(details).findChild<QWidget*>("service-status")->isVisible(); }));
  shoot("service-details");
  auto* stop = ui::find_element<shared::Button>(details, "service-dialog-stop");
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->variant(), shared::ButtonVariant::Danger);
  EXPECT_EQ(ui::find_element<shared::Button>(details, "service-dialog-restart")->variant(),
            shared::ButtonVariant::Outline);
  // After this click the details window closes, so the stop button must not be used again; the
  // window itself is watched through its QPointer.
  click(stop);
  ASSERT_TRUE(wait_for([] { return visible_dialog("confirm-dialog") != nullptr; }, 10000));
  // Checked once the question is on show, which fixes the order: details closed first, then the
  // confirmation.
  EXPECT_TRUE(shared::testing::closed(details)) << "the details window is gone before the question";
  click(ui::find_element(visible_dialog("confirm-dialog"), "confirm"));
  EXPECT_TRUE(wait_for([&] {
    return services::testing::read_file(systemd_.log()).find("systemctl stop -- nginx.service") != std::string::npos;
  })) << services::testing::read_file(systemd_.log());
  EXPECT_EQ(visible_dialog("service-details-dialog"), nullptr) << "not opened again";
}

}  // namespace
}  // namespace korvane::workspace
