/*
 * Runs the edit, restart and delete actions of the details view, from button to result. A click is
 * dispatched as a command; apply() takes it to request_mutation, which prepares the command line
 * on the executor, and show_confirmation then asks the user. confirm() runs the line and finish()
 * updates the view. The flags busy_, editing_ and removed_ decide what is allowed meanwhile, and
 * render() shows them. Answers arrive later on the UI thread, so they carry the load generation
 * they began with and are dropped when the view has moved on.
 */
#include "kubernetes/mutation_flow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QUuid>
#include <utility>

#include "app/actions/action_binding.h"
#include "base/executor.h"
#include "i18n/i18n.h"
#include "kubernetes/details.h"
#include "kubernetes/relation_view.h"
#include "kubernetes/relations_match.h"
#include "shared/button.h"
#include "shared/code_editor.h"
#include "shared/dialog.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/plain_text.h"
#include "ui/dispatcher.h"
#include "ui/element_id.h"
#include "ui/keymap/key_context.h"

namespace korvane::kubernetes {
namespace {

using Kind = app::KubernetesCommandKind;

// Names one confirmation, so that an answer from an older dialog cannot be taken for the current
// one.
std::string new_token() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
}

std::string_view success_key(MutationKind kind) {
  switch (kind) {
    case MutationKind::Save: return "k8s.saved";
    case MutationKind::Restart: return "k8s.restart_requested";
    case MutationKind::Delete: break;
  }
  return "k8s.delete_requested";
}

void notify(QWidget* window, shared::NotificationKind kind, const QString& text) {
  if (window) shared::push_notification(window, {kind, QString(), text, std::nullopt, std::chrono::milliseconds(5000)});
}

// Reverses the cast made by the action buttons: 0 is Save, 1 Restart and 2 Delete. The upper bound
// follows the enum, so a new kind has to raise it.
std::optional<MutationKind> mutation_kind(std::optional<std::int64_t> number) {
  if (!number || *number < 0 || *number > 2) return std::nullopt;
  return static_cast<MutationKind>(*number);
}

// Decides whether Restart is shown at all; restart_unavailable_reason decides whether it is
// enabled. The two must cover the same kinds, or a visible button could never work.
bool restartable_kind(ResourceKind kind) {
  return kind == ResourceKind::Pod || kind == ResourceKind::Deployment || kind == ResourceKind::StatefulSet ||
         kind == ResourceKind::DaemonSet;
}

}  // namespace

// For "web" in namespace "shop" the label ends in shop/web; without a namespace it ends in the
// bare name.
std::string resource_label(const ResourceRef& ref) {
  const std::string place = ref.namespace_.empty() ? ref.name : ref.namespace_ + "/" + ref.name;
  return std::string(kind_short_label(ref.kind)) + " " + place;
}

// Returns translation keys, not text; show_confirmation localizes them and fills in the names. The
// effect depends on the resource because deleting a pod, a volume or a namespace has different
// consequences.
ConfirmationTexts confirmation_texts(MutationKind kind, ResourceKind resource) {
  using enum ResourceKind;
  switch (kind) {
    case MutationKind::Save: return {"k8s.save_title", "common.save", "k8s.save_effect"};
    case MutationKind::Restart:
      return {"k8s.restart_title", "k8s.restart", resource == Pod ? "k8s.pod_restart_effect" : "k8s.restart_effect"};
    case MutationKind::Delete: break;
  }
  const std::string_view effect = resource == Pod ? "k8s.pod_delete_effect"
                                  : resource == PersistentVolumeClaim || resource == PersistentVolume
                                      ? "k8s.volume_delete_effect"
                                  : resource == Namespace ? "k8s.namespace_delete_effect"
                                                          : "k8s.delete_effect";
  return {"k8s.delete_title", "common.delete", effect};
}

// Builds the widgets without labels, which render() sets. They belong to the view through their Qt
// parents, while the click handlers capture this flow, so it has to live as long as they can be
// clicked.
MutationFlow::MutationFlow(KubernetesDetails* view) : view_(view) {
  const auto& s = shared::kit_style();
  action_bar_ = new QWidget(view);
  ui::set_element_id(action_bar_, "k8s-detail-actions");
  auto* actions = new QHBoxLayout(action_bar_);
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(s.px(0.375));
  const auto button = [&](std::string_view id, std::string_view icon, MutationKind kind,
                          shared::ButtonVariant variant) {
    auto* b = new shared::Button(id, QString(), variant, action_bar_);
    b->set_size(shared::ButtonSize::Small);
    b->set_icon(icon);
    // The kind travels as the command's number, which mutation_kind() checks and turns back.
    b->on_click([this, kind] { dispatch({Kind::StartOperation, {}, static_cast<std::int64_t>(kind)}); });
    actions->addWidget(b);
    return b;
  };
  edit_ = button("k8s-edit", "icons/pencil.svg", MutationKind::Save, shared::ButtonVariant::Secondary);
  restart_ = button("k8s-restart", "icons/rotate-cw.svg", MutationKind::Restart, shared::ButtonVariant::Secondary);
  delete_ = button("k8s-delete", "icons/trash.svg", MutationKind::Delete, shared::ButtonVariant::Danger);

  editor_bar_ = new QWidget(view);
  ui::set_element_id(editor_bar_, "k8s-yaml-edit-bar");
  auto* bar = new QHBoxLayout(editor_bar_);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->setSpacing(s.px(0.5));
  bar->addStretch(1);
  cancel_ = new shared::Button("k8s-cancel-edit", QString(), shared::ButtonVariant::Ghost, editor_bar_);
  cancel_->set_size(shared::ButtonSize::Small);
  cancel_->on_click([this] { dispatch({Kind::CancelEdit, {}, std::nullopt}); });
  bar->addWidget(cancel_);
  save_ = new shared::Button("k8s-save-yaml", QString(), shared::ButtonVariant::Primary, editor_bar_);
  save_->set_size(shared::ButtonSize::Small);
  save_->on_click([this] { dispatch({Kind::SaveYaml, {}, std::nullopt}); });
  bar->addWidget(save_);

  message_ = shared::wrapped_label(QString(), view);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  ui::set_element_id(message_, "k8s-operation-error");
  shared::set_tone(message_, "danger");
  shared::set_text_size(message_, "small");
}

// Tells which commands must wait. busy_ holds back everything, and after a removal Back alone is
// let through. An open editor holds back what would reload or leave the resource and so lose the
// draft. busy_ is already false while a confirmation waits, so its answer is not held back.
bool MutationFlow::blocks(app::KubernetesCommandKind kind) const {
  if (busy_) return true;
  if (removed_) return kind != Kind::Back;
  if (editing_)
    return kind == Kind::RefreshDetails || kind == Kind::Back || kind == Kind::OpenRelatedPod ||
           kind == Kind::OpenRelationNode;
  return false;
}

// The result says whether the command belongs to this flow, not whether it did something: an
// invalid number or a stale token is still consumed.
bool MutationFlow::apply(const app::KubernetesCommand& command) {
  const auto token = [&] { return command.texts.empty() ? std::string() : command.texts.front(); };
  switch (command.kind) {
    case Kind::StartOperation:
      if (auto kind = mutation_kind(command.number)) request_action(*kind);
      return true;
    case Kind::SaveYaml: request_mutation(MutationKind::Save); return true;
    case Kind::CancelEdit:
      if (!editing_) return true;
      // Dropping the confirmation means a dialog still open for this draft finds no matching token
      // later.
      pending_.reset();
      message_text_.reset();
      close_editor();
      return true;
    case Kind::ConfirmOperation: confirm(token()); return true;
    case Kind::DismissOperation:
      // The token keeps a late dismissal of an old dialog from dropping a newer confirmation.
      if (pending_ && pending_->token == token()) pending_.reset();
      return true;
    default: return false;
  }
}

// An object read without its whole identity cannot be changed safely: its buttons stay
// disabled, without a word of why.
bool MutationFlow::guard(bool editor_open) const {
  // The caller names the editor state it needs: the action buttons need it closed and a save needs
  // it open, so Delete cannot start over a draft. The resource_json_ test has to come before the
  // dereference.
  return !view_->loading_ && !busy_ && !removed_ && !view_->resource_.container && !view_->load_error_ &&
         view_->resource_json_ && !check_mutation_identity(*view_->resource_json_, view_->resource_) &&
         editing_ == editor_open;
}

// Remembers one action until the resource has been read; a second request replaces the first. When
// no load is running, it is carried out at once.
void MutationFlow::request_when_loaded(MutationKind kind) {
  when_loaded_ = kind;
  if (!view_->loading_) resource_loaded();
}

void MutationFlow::resource_loaded() {
  // The wish is cleared before it is acted on, so it is tried once. If the load failed, guard()
  // refuses it and it is not kept for the next load.
  if (auto kind = std::exchange(when_loaded_, std::nullopt)) request_action(*kind);
}

// Posted work is not stopped here: its answer is dropped only if load_generation_ has changed too.
// A held editor is released by the next render().
void MutationFlow::reset() {
  pending_.reset();
  message_text_.reset();
  removed_.reset();
  when_loaded_.reset();
  busy_ = false;
  if (editing_) close_editor();
}

void MutationFlow::request_action(MutationKind kind) {
  if (!guard(false)) return;
  // Save from the action bar means opening the editor; the mutation itself starts later, with
  // SaveYaml.
  if (kind != MutationKind::Save) return request_mutation(kind);
  if (view_->resource_.kind != ResourceKind::Secret) open_editor();
}

void MutationFlow::open_editor() {
  message_text_.reset();
  busy_ = true;
  QPointer<KubernetesDetails> weak(view_);
  // The worker gets copies of the resource data, because the view may reload or close meanwhile.
  // The weak pointer is looked at again only on the UI thread.
  base::Executor::shared().post([weak, generation = view_->load_generation_, ref = view_->resource_,
                                 context = view_->context_, loaded = *view_->resource_json_] {
    auto text = prepare_yaml_edit(context, ref, loaded);
    ui::post_to_ui([weak, generation, text = std::move(text)]() mutable {
      KubernetesDetails* const self = weak.data();
      // Returns without clearing busy_, which by then belongs to whatever the newer load has
      // started.
      if (!self || generation != self->load_generation_) return;
      MutationFlow& flow = *self->edits_;
      flow.busy_ = false;
      if (!text) {
        flow.message_text_ = std::move(text.error());
      } else {
        flow.editing_ = true;
        // The baseline is what unsaved_name() compares with, so a freshly opened editor counts as
        // unchanged.
        flow.baseline_ = *text;
        self->yaml_editor_->set_text(QString::fromStdString(*text));
        self->yaml_editor_->set_read_only(false);
        self->select_tab(DetailsTab::Yaml);
        self->yaml_editor_->setFocus();
      }
      self->render();
    });
  });
  view_->render();
}

void MutationFlow::request_mutation(MutationKind kind) {
  if (!guard(kind == MutationKind::Save)) return;
  std::optional<std::string> draft;
  // The draft is read once, here. The same text is prepared, compared with the editor afterwards
  // and kept with the confirmation.
  if (kind == MutationKind::Save) draft = editor_text();
  // Any earlier confirmation is void from here on, even if its dialog is still on screen.
  pending_.reset();
  message_text_.reset();
  busy_ = true;
  MutationRequest request{view_->resource_, view_->context_, draft, *view_->resource_json_, kind};
  QPointer<KubernetesDetails> self(view_);
  base::Executor::shared().post([self, generation = view_->load_generation_, request = std::move(request)] {
    auto prepared = prepare_mutation(request, std::chrono::system_clock::now());
    ui::post_to_ui(
        [self, generation, draft = request.draft, kind = request.kind, prepared = std::move(prepared)]() mutable {
          if (auto* const live = self.data())
            live->edits_->show_confirmation(std::move(prepared), std::move(draft), generation, kind);
        });
  });
  view_->render();
}

// Takes the prepared line back on the UI thread. The generation comes first, since an outdated
// answer must not touch busy_; then a changed draft, then a refusal. Only what passes all three
// becomes pending_ and opens a dialog.
void MutationFlow::show_confirmation(PreparedMutation prepared, std::optional<std::string> draft,
                                     std::uint64_t generation, MutationKind kind) {
  if (generation != view_->load_generation_) return;
  busy_ = false;
  // The editor is held while busy_, but render() releases it once the terminal has disconnected,
  // so the text can differ by now.
  if (draft && *draft != editor_text()) {
    message_text_ = i18n::localize("k8s.edit_changed").toStdString();
  } else if (!prepared) {
    message_text_ = std::move(prepared.error());
  } else {
    pending_ = PendingConfirmation{new_token(), std::move(*prepared), std::move(draft), generation, kind};
    const std::string label = resource_label(view_->resource_);
    const ConfirmationTexts texts = confirmation_texts(kind, view_->resource_.kind);
    const std::string effect = i18n::localize(texts.effect).toStdString();
    const QString scope =
        i18n::localize("k8s.operation_scope", {{"context", view_->context_}, {"resource", label}, {"effect", effect}});
    // Copied into both dialog handlers, so each answer names the confirmation it was opened for,
    // even after pending_ has been replaced.
    const std::string token = pending_->token;
    // The dialog may outlive the view: it answers through a weak handle.
    QPointer<KubernetesDetails> self(view_);
    auto* dialog = shared::open_confirm_dialog(
        i18n::localize(texts.title, {{"name", label}}), scope, i18n::localize(texts.confirm),
        [self, token] {
          if (auto* const live = self.data()) live->edits_->dispatch({Kind::ConfirmOperation, {token}, std::nullopt});
        },
        view_->window());
    dialog->setObjectName("k8s-confirm-operation");
    dialog->on_cancel([self, token] {
      if (auto* const live = self.data()) live->edits_->dispatch({Kind::DismissOperation, {token}, std::nullopt});
    });
  }
  view_->render();
}

void MutationFlow::confirm(const std::string& token) {
  if (!pending_ || pending_->token != token || pending_->generation != view_->load_generation_) return;
  // The editor is usable again while the dialog is open, so the draft is compared a second time:
  // the prepared line holds the old text and would silently leave out later typing.
  if (pending_->draft && *pending_->draft != editor_text()) {
    pending_.reset();
    message_text_ = i18n::localize("k8s.edit_changed").toStdString();
    return;
  }
  // Taken out before the run starts, so a second confirmation with the same token finds nothing
  // and the command runs once.
  PendingConfirmation taken = std::move(*pending_);
  pending_.reset();
  busy_ = true;
  message_text_.reset();
  // A late log or usage read must not land on what the change leaves behind.
  ++view_->log_request_;
  view_->log_reading_ = false;
  view_->stop_metrics();
  QPointer<KubernetesDetails> self(view_);
  // The window the details' dialog stands over: a run's notice outlives that dialog, and is
  // shown over it while it is up.
  QPointer<QWidget> window(shared::outermost_window(view_));
  // The panel hears of the change also when the details have closed meanwhile.
  QPointer<QWidget> origin(view_->action_origin());
  // The handler owns everything it needs, because the view may be gone when the run ends: the
  // notice and the message to the panel do not depend on self. The panel is told only on success,
  // and only if a terminal number is known.
  run_kubectl_query(
      view_->send_, ui::post_to_ui, taken.command,
      [self, window, origin, kind = taken.kind, generation = taken.generation, context = view_->context_,
       terminal = terminal_number_](QueryRun run) {
        const auto result = mutation_outcome(run);
        if (result) {
          notify(window, shared::NotificationKind::Success, i18n::localize(success_key(kind)));
        } else {
          notify(window, shared::NotificationKind::Error,
                 i18n::localize("k8s.operation_failed", {{"error", result.error()}}));
        }
        if (auto* const live = self.data()) live->edits_->finish(result, kind, generation);
        if (result && origin && terminal)
          ui::dispatch_action(
              origin,
              app::action_value(app::ActionId::KubernetesAction,
                                app::KubernetesCommand{Kind::OperationSucceeded, {context}, std::int64_t(*terminal)}));
      });
  view_->render();
}

// On failure an open editor keeps its draft, so the user can correct it and try again. On success
// the path depends on whether the object still stands.
void MutationFlow::finish(std::expected<std::string, std::string> result, MutationKind kind, std::uint64_t generation) {
  if (generation != view_->load_generation_) return;
  busy_ = false;
  if (!result) {
    message_text_ = std::move(result.error());
    view_->render();
    return;
  }
  // Restarting a pod deletes it, and its replacement is a different object with its own uid.
  // Clearing resource_json_ makes guard() refuse further actions on the one that is gone.
  if (kind == MutationKind::Delete || (kind == MutationKind::Restart && view_->resource_.kind == ResourceKind::Pod)) {
    removed_ = kind;
    if (editing_) close_editor();
    view_->resource_json_.reset();
    view_->render();
    return;
  }
  if (editing_) close_editor();
  view_->relations().forget_all();
  // A save or a rollout restart changes resourceVersion, so the loaded object has to be read again
  // before its guards can match another change.
  view_->load_resource();
}

// While a save is prepared and while it runs the draft takes no typing, so what is confirmed
// and what is saved are the text the user sees; the caret comes back where it was.
void MutationFlow::hold_editor(bool held) {
  // render() calls this each time; without the early return a repeated hold would find the editor
  // already disabled and forget that it had the focus.
  if (held == editor_held_) return;
  editor_held_ = held;
  shared::CodeEditor* const editor = view_->yaml_editor_;
  if (held) {
    // Must be noted before disabling, since Qt takes the focus away from a disabled widget.
    refocus_editor_ = editor->window()->focusWidget() == editor;
    editor->setEnabled(false);
    return;
  }
  editor->setEnabled(true);
  // The exchange stands first so that the flag is cleared even if the editor has closed, and does
  // not steal the focus at a later release.
  if (std::exchange(refocus_editor_, false) && editing_) editor->setFocus();
}

// Discards the draft and puts back the text last loaded. It does not render, so callers that need
// the buttons updated do that themselves.
void MutationFlow::close_editor() {
  editing_ = false;
  baseline_.clear();
  view_->yaml_editor_->set_read_only(true);
  view_->yaml_editor_->set_text(QString::fromStdString(view_->yaml_text_));
}

std::string MutationFlow::editor_text() const {
  return view_->yaml_editor_->text().toStdString();
}

// Names the resource when closing would lose typing. Text edited back to the baseline counts as
// unsaved no longer, and nothing is reported while busy_.
std::optional<std::string> MutationFlow::unsaved_name() const {
  if (!editing_ || busy_ || editor_text() == baseline_) return std::nullopt;
  return resource_label(view_->resource_);
}

// The zero timer lets the click or dialog handler return before the action runs. With view_ as its
// context, the timer does not fire after the view is destroyed.
void MutationFlow::dispatch(app::KubernetesCommand command) const {
  QPointer<KubernetesDetails> self(view_);
  QTimer::singleShot(0, view_, [self, command = std::move(command)] {
    if (self) ui::dispatch_action(self, app::action_value(app::ActionId::KubernetesAction, command));
  });
}

void MutationFlow::render() {
  const ResourceKind kind = view_->resource_.kind;
  // While the editor is open the actions stand, disabled: the draft is saved or cancelled first.
  action_bar_->setVisible(!removed_ && !view_->resource_.container);
  // Ctrl+S saves the draft wherever the keyboard is in the details, also on a button a press
  // was dragged off; a read-only YAML leaves the key to whatever else binds it.
  ui::set_key_context(view_, editing_ ? "KubernetesYaml" : "");
  edit_->setVisible(kind != ResourceKind::Secret);
  restart_->setVisible(restartable_kind(kind));
  // Each button's tooltip is its label; Restart's says instead why it cannot restart.
  for (auto [button, action] : {std::pair{edit_, MutationKind::Save}, std::pair{restart_, MutationKind::Restart},
                                std::pair{delete_, MutationKind::Delete}}) {
    const QString label = QString::fromUtf8(mutation_action_title(action));
    button->set_label(label);
    button->setToolTip(label);
  }
  // One guard serves the three actions; Restart additionally needs no reason against it.
  const bool ready = guard(false);
  edit_->setEnabled(ready);
  delete_->setEnabled(ready);
  std::optional<std::string> reason;
  if (view_->resource_json_) reason = restart_unavailable_reason(kind, *view_->resource_json_);
  restart_->setEnabled(ready && !reason);
  // Has to follow the loop above, which resets each tooltip to its label.
  if (reason) restart_->setToolTip(QString::fromUtf8(*reason));
  editor_bar_->setVisible(editing_);
  save_->set_label(i18n::localize("k8s.save_yaml"));
  // A draft left by its terminal can still be copied, not saved.
  save_->setEnabled(!busy_ && !view_->disconnected_);
  cancel_->set_label(i18n::localize("common.cancel"));
  cancel_->setEnabled(!busy_ && !view_->disconnected_);
  // Once its terminal has left, the draft is released to be copied, since no answer comes
  // any more.
  hold_editor(editing_ && busy_ && !view_->disconnected_);
  message_->setVisible(message_text_.has_value());
  if (message_text_) {
    message_->setText(QString::fromUtf8(*message_text_));
    message_->setAccessibleName(QString::fromUtf8(*message_text_));
  }
}

}  // namespace korvane::kubernetes
