#include "workspace/handlers/confirmations.h"

#include <QTimer>

#include "app/actions/close_guard.h"
#include "credential/credential_texts.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/endpoint.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/notifications.h"
#include "ui/element_id.h"
#include "sync_service/qt/password_dialog.h"
#include "sync_service/qt/remote_dialog.h"
#include "sync_service/qt/sync_dialog.h"
#include "workspace/shell/workspace.h"
#include "workspace/shell/editor_tabs.h"
#include "workspace/bindings/sync_binding.h"
#include "workspace/bindings/sync_notices.h"

namespace korvane::workspace {
namespace {

using app::ActionId;

void delete_forward(Workspace& w, const app::Action& action) {
  const hosts::Id id = stored_record_of(action);
  const auto& forwards = w.hosts()->data().forwards;
  auto it = std::find_if(forwards.begin(), forwards.end(), [&](const hosts::Forward& f) { return f.id == id; });
  if (it == forwards.end()) return;
  std::optional<QString> effect;
  if (w.forward_running(id)) effect = i18n::localize("workspace.forward.delete_running");
  auto* dialog = shared::confirm_delete(QString::fromStdString(hosts::forward_label(*it)), effect,
                                        forward_delete_confirmed(w.hosts(), id), &w);
  ui::set_element_id(dialog, "forward-delete-dialog");
}

void review_sync_action(Workspace& w, const app::Action&) {
  review_sync(w);
}

}  // namespace

std::function<void()> forward_delete_confirmed(std::shared_ptr<host::HostStore> store, hosts::Id forward_id) {
  // The store's update runs its effects (the save, the notices) in the same step.
  return [store = std::move(store), forward_id] {
    store->update([&](hosts::HostData& d) { (void)hosts::delete_forward(d, forward_id); });
  };
}

// Agrees, then asks for the round that carries the agreement out.
static std::function<void()> sync_agreement(std::weak_ptr<SyncAgreements> sync, void (SyncAgreements::*agree)()) {
  return [sync = std::move(sync), agree] {
    auto service = sync.lock();
    if (!service) return;
    ((*service).*agree)();
    service->request_sync();
  };
}

std::function<void()> mass_delete_confirmed(std::weak_ptr<SyncAgreements> sync) {
  return sync_agreement(std::move(sync), &SyncAgreements::agree_to_mass_delete);
}

std::function<void()> rejoin_confirmed(std::weak_ptr<SyncAgreements> sync) {
  return sync_agreement(std::move(sync), &SyncAgreements::agree_to_rejoin);
}

std::function<void()> quit_confirmed(QPointer<Workspace> workspace) {
  return [workspace] {
    Workspace* const live = workspace.data();
    const auto sync = live ? sync_agreements_of(*live) : nullptr;
    if (sync && sync->run_pending_sync_task()) return;
    app::quit_application();
  };
}

namespace {

// What a stopped round waits for that a dialog settles: the password after a change or a
// reset elsewhere, a new sign-in after a refused login, a yes to a login in clear. False when
// the round waits for none of them; `opened` is the dialog opened, if any.
bool review_in_dialog(Workspace& w, shared::Dialog*& opened) {
  auto service = sync_of(w);
  if (!service) return false;
  const auto status = service->sync_status();
  if (!status.attention || !status.location) return false;
  namespace ss = sync_service;
  const auto& attention = *status.attention;
  if (std::holds_alternative<ss::attention::NeedsPassword>(attention) ||
      std::holds_alternative<ss::attention::VaultReplaced>(attention)) {
    const auto reason = std::holds_alternative<ss::attention::NeedsPassword>(attention) ? ss::UnlockReason::NewPassword
                                                                                        : ss::UnlockReason::Reset;
    opened = ss::open_sync_password_dialog(service, ss::password_mode::Unlock{*status.location, reason}, std::nullopt,
                                           w.window());
    return true;
  }
  if (std::holds_alternative<ss::attention::LoginRefused>(attention)) {
    opened = ss::open_sync_login_dialog(service, w.window());
    return true;
  }
  if (const auto* in_clear = std::get_if<ss::attention::LoginInClear>(&attention)) {
    // A yes lets the rounds go on; another address is a new set-up, after turning sync off.
    opened = ss::ask_login_in_clear(service, in_clear->url, nullptr, w.window());
    return true;
  }
  return false;
}

// The question of a round that waits for a yes: a mass delete or a rejoin; none when it waits
// for neither.
shared::Dialog* ask_waiting_question(Workspace& w, const std::shared_ptr<SyncAgreements>& agreements) {
  const SyncQuestion question = agreements->waiting_question();
  std::weak_ptr<SyncAgreements> sync = agreements;
  shared::Dialog* dialog = nullptr;
  if (const auto* mass = std::get_if<SyncWaitsForMassDelete>(&question)) {
    const QString title = credential::count_text("workspace.sync.mass_delete_title", mass->count);
    const QString text = i18n::localize("workspace.sync.mass_delete", {{"of", std::to_string(mass->of)}});
    dialog = shared::open_confirm_dialog(title, text, i18n::localize("common.delete"), mass_delete_confirmed(sync), &w);
    ui::set_element_id(dialog, "sync-mass-delete-dialog");
  } else if (std::holds_alternative<SyncWaitsForRejoin>(question)) {
    dialog = shared::open_confirm_dialog(i18n::localize("workspace.sync.removed_title"),
                                         i18n::localize("workspace.sync.removed"),
                                         i18n::localize("workspace.sync.rejoin"), rejoin_confirmed(sync), &w);
    ui::set_element_id(dialog, "sync-rejoin-dialog");
    if (auto* confirm = dialog->footer()->confirm_button()) confirm->set_variant(shared::ButtonVariant::Primary);
  }
  return dialog;
}

}  // namespace

void review_sync(Workspace& w) {
  const auto agreements = sync_agreements_of(w);
  if (!agreements) return;
  shared::Dialog* dialog = nullptr;
  if (!review_in_dialog(w, dialog)) dialog = ask_waiting_question(w, agreements);
  // The window's sync warning says what the dialog says, and its Review… would open the
  // dialog a second time over itself: it stays in the window.
  if (dialog) shared::mark_answering(dialog, kSyncNoticeId);
}

std::size_t open_session_tabs(const Workspace& w) {
  return w.terminals().size();
}

bool confirm_quit(Workspace& w) {
  const auto settings = settings::settings_snapshot(*w.settings());
  // Changes that a quit would lose are always asked about.
  const auto unsaved = unsaved_files_everywhere(w);
  if (unsaved.empty() && (!settings->window.confirm_quit || open_session_tabs(w) == 0)) {
    // Local changes not yet synced go first; the service quits once that round is over.
    const auto sync = sync_agreements_of(w);
    return sync && sync->run_pending_sync_task();
  }
  // One question at a time: a second quit while it is open only brings it forward.
  if (auto* open = w.findChild<shared::Dialog*>("quit-dialog");
      open && open->outcome() == shared::Dialog::Outcome::Open) {
    open->raise();
    open->activateWindow();
    return true;
  }
  const std::string files = describe_file_set(unsaved);
  auto* dialog =
      unsaved.empty()
          ? shared::open_confirm_dialog(i18n::localize("workspace.quit"), i18n::localize("workspace.quit_note"),
                                        i18n::localize("workspace.quit"), quit_confirmed(&w), &w)
          : shared::open_confirm_dialog(i18n::localize("workspace.unsaved.quit_title"),
                                        i18n::localize("workspace.unsaved.quit", {{"files", files}}),
                                        i18n::localize("workspace.unsaved.discard_and_quit"), quit_confirmed(&w), &w);
  ui::set_element_id(dialog, "quit-dialog");
  return true;
}

void add_confirmation_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::DeleteForward] = delete_forward;
  out[ActionId::ReviewSync] = review_sync_action;
}

}  // namespace korvane::workspace
