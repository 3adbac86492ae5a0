// Edit YAML, restart and delete in the details view over a loopback sshd whose host runs
// Debian's kubectl against the fake API server, each through its confirmation dialog.
#include <gtest/gtest.h>

#include "kubernetes/test_cluster.h"

#include <QApplication>
#include <QLabel>

#include "app/actions/action_binding.h"
#include "app/shortcuts/default_key_bindings.h"
#include "kubernetes/details.h"
#include "kubernetes/mutation_flow.h"
#include "kubernetes/object.h"
#include "shared/button.h"
#include "shared/code_editor.h"
#include "shared/dialog.h"
#include "ui/keymap/key_dispatcher.h"
#include "ui/keymap/keymap.h"

namespace korvane::kubernetes {
namespace {

using Json = testsupport::KubeApiServer::Json;
using Kind = app::KubernetesCommandKind;

// The QPointer turns null when the terminal view is destroyed, so a sender that outlives the view
// hands out no engine instead of a dangling pointer.
SendExec sender_of(terminal::TerminalView& view) {
  QPointer<terminal::TerminalView> terminal(&view);
  return engine_sender([terminal]() -> terminal::TerminalEngine* { return terminal ? &terminal->engine() : nullptr; });
}

// Searches all widgets of the application, so it need not know the dialog's parent. The visibility
// check matters because a closed dialog can exist for a while before it is deleted.
shared::Dialog* confirmation() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* d = dynamic_cast<shared::Dialog*>(w); d && d->objectName() == "k8s-confirm-operation" && d->isVisible())
      return d;
  return nullptr;
}

// A missing label gives an empty string, so the caller's comparison fails with a message instead
// of the test crashing.
QString dialog_text(shared::Dialog* dialog, const char* id) {
  auto* label = dialog->findChild<QLabel*>(id);
  return label ? label->text() : QString();
}

// What `kubectl apply` left: the base of its next three-way merge.
constexpr const char* kApplied = R"({"kind":"Deployment","spec":{"replicas":2}})";

// Puts a Deployment and a pod into the fake API server and connects a terminal to its host. Both
// objects come from kubectl's own dry run, so they have the shape kubectl would send.
struct Fixture {
  Fixture() {
    Json web = cluster.api.dry_run({"create", "deployment", "web", "--image=nginx", "--replicas=2", "-n", "shop"});
    web["metadata"]["annotations"] = {{std::string(kLastAppliedAnnotation), kApplied}};
    cluster.api.add(web);
    Json pod = cluster.api.dry_run({"run", "web-0", "--image=nginx", "-n", "shop"});
    // A pod from "kubectl run" has no owner, so the ReplicaSet that would control it is written in
    // by hand.
    pod["metadata"]["ownerReferences"] = Json::parse(R"([{"apiVersion": "apps/v1", "kind": "ReplicaSet",
        "name": "web-5d9", "uid": "r-1", "controller": true}])");
    cluster.api.add(pod);
    view = cluster.connect();
  }
  // Closes the terminal while the cluster is still there; members are destroyed only after this
  // body has run.
  ~Fixture() { Cluster::close(*view); }

  std::unique_ptr<KubernetesDetails> open(ResourceRef ref) {
    auto details = std::make_unique<KubernetesDetails>(std::move(ref), "本番", sender_of(*view));
    KubernetesDetails* d = details.get();
    // Buttons, keys and the dialog reach the view as actions. This handler unpacks the command and
    // applies it to the view; payloads of another type are ignored.
    app::on_action(d, app::ActionId::KubernetesAction, [d](const app::Action& a) {
      if (const auto* command = std::get_if<app::KubernetesCommand>(&a.payload)) d->apply_kubernetes_action(*command);
    });
    d->resize(900, 700);
    d->show();
    // Loading must have ended and left an object, so a failed read does not pass. EXPECT is used
    // because ASSERT cannot return from a function with a result: after a timeout the test goes on
    // with an unloaded view.
    EXPECT_TRUE(QTest::qWaitFor([d] { return !d->loading() && d->resource_json(); }, 30000));
    return details;
  }
  // A click on the button, and the flow's answer: a dialog, a message or the end of a run.
  static void click(KubernetesDetails& d, const char* id) {
    auto* button = d.findChild<shared::Button*>(id);
    ASSERT_NE(button, nullptr) << id;
    // A click on a hidden or disabled button would be lost and show up only as a timeout later, so
    // the state is checked here under the button's id. A failed ASSERT leaves this helper, not the
    // test that called it.
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << id;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Ctrl+S where the keyboard's focus is, through the application's key map.
  static void press_save(KubernetesDetails& d) {
    // Key map and dispatcher belong to the whole application, so they are set up once per process,
    // at the first key press, however many tests use them.
    static const bool bound = [] {
      ui::app_keymap().bind(app::shortcuts::default_key_bindings());
      ui::install_key_dispatcher();
      return true;
    }();
    (void)bound;
    // The application has no focus widget while none of its windows is active, as can happen on a
    // test display. The window still remembers which of its widgets would have the focus.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : d.window()->focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
  }
  // Runs the event loop until no change is being prepared or run and no read is under way. Both
  // are needed, since a successful change is followed by a new read of the resource.
  static bool idle(KubernetesDetails& d) {
    return QTest::qWaitFor([&] { return !d.edits().busy() && !d.loading(); }, 30000);
  }

  // Declared before the view, so it is destroyed after it: the connection never outlives the host
  // it leads to.
  Cluster cluster;
  std::unique_ptr<terminal::TerminalView> view;
};

TEST(KubernetesMutationUi, AnEditedYamlSavesAfterItsConfirmationAndAStaleOneShowsTheConflict) {
  Fixture f;
  auto d = f.open({"web", "shop", ResourceKind::Deployment, std::nullopt});
  Fixture::click(*d, "k8s-edit");
  ASSERT_TRUE(QTest::qWaitFor([&] { return d->edits().editing(); }, 10000));
  EXPECT_EQ(d->active_tab(), DetailsTab::Yaml);
  auto* editor = d->findChild<shared::CodeEditor*>("k8s-yaml-editor");
  EXPECT_EQ(d->unsaved_yaml_name(), std::nullopt);
  QString text = editor->text();
  // Replacing text that is not there would silently change nothing, so its presence is asserted
  // before the edit.
  ASSERT_TRUE(text.contains("replicas: 2"));
  EXPECT_TRUE(text.contains("last-applied")) << text.toStdString();
  editor->set_text(text.replace("replicas: 2", "replicas: 5"));
  EXPECT_EQ(d->unsaved_yaml_name(), "Deployment shop/web");

  // Refresh and Back do nothing while the draft is open.
  const auto version = d->load_generation();
  d->apply_kubernetes_action({Kind::RefreshDetails, {}, std::nullopt});
  EXPECT_EQ(d->load_generation(), version);

  Fixture::click(*d, "k8s-save-yaml");
  // The click returns before the command is ready: it is prepared in the background, and the
  // dialog appears once that is done.
  ASSERT_TRUE(QTest::qWaitFor([] { return confirmation() != nullptr; }, 10000));
  shared::Dialog* dialog = confirmation();
  EXPECT_EQ(dialog->windowTitle(), "Save changes to Deployment shop/web?");
  EXPECT_TRUE(dialog_text(dialog, "dialog-description").startsWith("Cluster: 本番\nResource: Deployment shop/web\n\n"));
  const std::string token = d->edits().pending()->token;
  // 32 hexadecimal digits and 4 hyphens make 36 characters.
  EXPECT_EQ(token.size(), 36U);
  EXPECT_EQ(QString::fromStdString(token), QString::fromStdString(token).toLower());
  // A cancel of another dialog leaves this one's confirmation standing.
  d->apply_kubernetes_action({Kind::DismissOperation, {"0e0f0a0b-0000-4000-8000-000000000000"}, std::nullopt});
  ASSERT_TRUE(d->edits().pending());
  dialog->confirm();
  // The editor closes on success only, so this first waits for that and then for the read that
  // follows.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !d->edits().editing() && Fixture::idle(*d); }, 30000));
  EXPECT_FALSE(d->edits().message()) << *d->edits().message();
  const Json saved = f.cluster.api.object("apps/v1", "deployments", "shop", "web");
  EXPECT_EQ(saved["spec"]["replicas"], 5);
  // The last-applied copy still says 2 replicas although the object now has 5: a save by replace
  // leaves the copy as the draft had it.
  EXPECT_EQ(saved["metadata"]["annotations"], Json({{std::string(kLastAppliedAnnotation), kApplied}})) << saved.dump();
  EXPECT_NE(d->yaml_text().find("replicas: 5"), std::string::npos);

  // Someone else changes it while the next draft is open: the server's conflict is shown, the draft stays.
  Fixture::click(*d, "k8s-edit");
  ASSERT_TRUE(QTest::qWaitFor([&] { return d->edits().editing(); }, 10000));
  editor->set_text(editor->text().replace("replicas: 5", "replicas: 7"));
  // Changes the stored object behind the view's back. The draft still carries the version it was
  // opened with, so the server rejects the replace.
  f.cluster.api.touch("apps/v1", "deployments", "shop", "web");
  Fixture::press_save(*d);
  ASSERT_TRUE(QTest::qWaitFor([] { return confirmation() != nullptr; }, 10000));
  confirmation()->confirm();
  // Waits for the message first: just after the confirmation, being idle alone would not tell
  // whether the run had ended.
  ASSERT_TRUE(QTest::qWaitFor([&] { return d->edits().message().has_value() && Fixture::idle(*d); }, 30000));
  EXPECT_NE(d->edits().message()->find("the object has been modified"), std::string::npos) << *d->edits().message();
  // After a failure the editor stays open with the user's text, and the server keeps the 5 from
  // the first save.
  EXPECT_TRUE(d->edits().editing());
  EXPECT_TRUE(editor->text().contains("replicas: 7"));
  EXPECT_EQ(f.cluster.api.object("apps/v1", "deployments", "shop", "web")["spec"]["replicas"], 5);
  d->apply_kubernetes_action({Kind::CancelEdit, {}, std::nullopt});
  EXPECT_FALSE(d->edits().editing());
  // Cancelling puts back the text of the resource as the view last read it, dropping the 7.
  EXPECT_EQ(editor->text().toStdString(), d->yaml_text());
  // Read-only, the key saves nothing.
  editor->setFocus();
  Fixture::press_save(*d);
  // Nothing is expected to happen, so there is no condition to wait for; the pause gives a wrongly
  // started save time to show its dialog.
  QTest::qWait(100);
  EXPECT_EQ(confirmation(), nullptr);
  EXPECT_FALSE(d->edits().busy());
}

TEST(KubernetesMutationUi, AConfirmationIsRefusedOnceItsDraftOrItsViewMovedOn) {
  Fixture f;
  auto d = f.open({"web", "shop", ResourceKind::Deployment, std::nullopt});
  auto* editor = d->findChild<shared::CodeEditor*>("k8s-yaml-editor");
  // The index picks the change: 0 opens the editor, and 1, used further down, asks for a restart.
  d->apply_kubernetes_action({Kind::StartOperation, {}, 0});
  ASSERT_TRUE(QTest::qWaitFor([&] { return d->edits().editing(); }, 10000));
  editor->set_text(editor->text().replace("replicas: 2", "replicas: 3"));
  d->apply_kubernetes_action({Kind::SaveYaml, {}, std::nullopt});
  ASSERT_TRUE(QTest::qWaitFor([&] { return d->edits().pending().has_value(); }, 10000));
  // Typed into after the dialog opened: nothing runs.
  editor->set_text(editor->text().replace("replicas: 3", "replicas: 4"));
  d->apply_kubernetes_action({Kind::ConfirmOperation, {d->edits().pending()->token}, std::nullopt});
  EXPECT_FALSE(d->edits().pending());
  EXPECT_EQ(d->edits().message(), "The draft has changed. Save and confirm it again.");
  EXPECT_FALSE(d->edits().busy());
  // A dialog left open would be found by the next call of confirmation() and mistaken for the new
  // one.
  if (auto* dialog = confirmation()) dialog->cancel();

  // Prepared, then the view reads its resource again: the old token matches nothing.
  d->apply_kubernetes_action({Kind::CancelEdit, {}, std::nullopt});
  d->apply_kubernetes_action({Kind::StartOperation, {}, 1});
  ASSERT_TRUE(QTest::qWaitFor([&] { return d->edits().pending().has_value(); }, 10000));
  // Copied, because the confirmation that owns it disappears when the dialog is cancelled.
  const std::string token = d->edits().pending()->token;
  if (auto* dialog = confirmation()) dialog->cancel();
  QTest::qWait(50);
  EXPECT_FALSE(d->edits().pending()) << "the dialog's cancel drops its confirmation";
  d->apply_kubernetes_action({Kind::StartOperation, {}, 1});
  ASSERT_TRUE(QTest::qWaitFor([&] { return d->edits().pending().has_value(); }, 10000));
  const std::string second = d->edits().pending()->token;
  EXPECT_NE(second, token);
  // The first token arrives while the second confirmation waits. It does not match, so nothing
  // starts.
  d->apply_kubernetes_action({Kind::ConfirmOperation, {token}, std::nullopt});
  EXPECT_FALSE(d->edits().busy());
  // With no editor open a refresh is allowed, and it drops the waiting confirmation: the object
  // the command was prepared from may be out of date after the read.
  d->apply_kubernetes_action({Kind::RefreshDetails, {}, std::nullopt});
  ASSERT_TRUE(Fixture::idle(*d));
  d->apply_kubernetes_action({Kind::ConfirmOperation, {second}, std::nullopt});
  EXPECT_FALSE(d->edits().busy());
  if (auto* dialog = confirmation()) dialog->cancel();
  // A Deployment's restart goes out as a PATCH, so an empty list proves that none of the refused
  // confirmations reached the server.
  EXPECT_TRUE(f.cluster.api.requests_to("PATCH").empty());
}

TEST(KubernetesMutationUi, ADeploymentRestartsAndAPodIsDeleted) {
  Fixture f;
  auto web = f.open({"web", "shop", ResourceKind::Deployment, std::nullopt});
  Fixture::click(*web, "k8s-restart");
  ASSERT_TRUE(QTest::qWaitFor([] { return confirmation() != nullptr; }, 10000));
  EXPECT_EQ(confirmation()->windowTitle(), "Restart Deployment shop/web?");
  EXPECT_TRUE(dialog_text(confirmation(), "dialog-description").endsWith("service may be interrupted."));
  confirmation()->confirm();
  // Being idle covers the read after the restart as well, which the check of the YAML text below
  // depends on.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Fixture::idle(*web) && !web->edits().pending(); }, 30000));
  EXPECT_FALSE(web->edits().message()) << *web->edits().message();
  const Json stored = f.cluster.api.object("apps/v1", "deployments", "shop", "web");
  EXPECT_TRUE(stored["spec"]["template"]["metadata"]["annotations"].contains("kubectl.kubernetes.io/restartedAt"));
  EXPECT_NE(web->yaml_text().find("restartedAt"), std::string::npos) << "read again after the restart";

  auto pod = f.open({"web-0", "shop", ResourceKind::Pod, std::nullopt});
  Fixture::click(*pod, "k8s-delete");
  ASSERT_TRUE(QTest::qWaitFor([] { return confirmation() != nullptr; }, 10000));
  EXPECT_EQ(confirmation()->windowTitle(), "Delete Pod shop/web-0?");
  confirmation()->confirm();
  // Waits for the removal and not for an idle view: once the pod is gone there is nothing left to
  // read again, so the view drops its object and hides its action buttons.
  ASSERT_TRUE(QTest::qWaitFor([&] { return pod->edits().removed().has_value(); }, 30000));
  EXPECT_TRUE(f.cluster.api.object("v1", "pods", "shop", "web-0").is_null());
  EXPECT_FALSE(pod->resource_json());
  EXPECT_FALSE(pod->findChild<QWidget*>("k8s-detail-actions")->isVisible());
  // Only Back leads anywhere now.
  const auto tab = pod->active_tab();
  // The command carries the tab's number as its index. It is ignored after the removal, so the
  // view stays on the tab it was showing.
  pod->apply_kubernetes_action({Kind::SelectDetailsTab, {}, static_cast<std::int64_t>(DetailsTab::Yaml)});
  EXPECT_EQ(pod->active_tab(), tab);
}

}  // namespace
}  // namespace korvane::kubernetes
