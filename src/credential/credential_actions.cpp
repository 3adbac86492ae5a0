/*
 * Connects a window's credential actions to dialogs, the clipboard and the host store. Edit, copy
 * and delete take a record id from the action's payload and look the credential up afresh, so an
 * id that is no longer in the store does nothing. Deletion waits for a confirmation, while the
 * copy action reads its file on the shared executor and returns to the UI thread with the result.
 */
#include "credential/credential_actions.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>

#include "app/actions/action_binding.h"
#include "credential/credential_dialog.h"
#include "credential/credential_texts.h"
#include "hosts/kept_keys/key_files.h"
#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/notifications.h"
#include "base/executor.h"
#include "ui/dispatcher.h"

namespace korvane::credential {
namespace {

using app::ActionId;

// A payload holding anything but a RecordId gives no id, and the handlers below then do nothing.
std::optional<hosts::Id> id_of(const app::Action& action) {
  const auto* record = std::get_if<app::RecordId>(&action.payload);
  if (!record) return std::nullopt;
  return static_cast<hosts::Id>(record->id);
}

// A password credential's hosts go back to asking for a password; the others to the
// agent and the default keys.
bool hosts_lose_password(const hosts::Credential& c) {
  return c.kind != hosts::CredentialKind::Password;
}

}  // namespace

void copy_credential_public_key(QWidget* window, const std::shared_ptr<host::HostStore>& store, hosts::Id id) {
  const hosts::Credential* c = store->data().find_credential(id);
  if (!c || !c->key_path) return;
  // Copied out because c points into the store's data, which may have changed by the time the
  // posted task runs.
  const std::string path = *c->key_path;
  QPointer<QWidget> target(window);
  base::Executor::shared().post([target, path] {
    auto line = hosts::kept_keys::read_private_key_file(path);
    ui::post_to_ui([target, path, line = std::move(line)] {
      // The window may have been destroyed during the read; the QPointer is null then, and the
      // result is dropped.
      if (!target) return;
      if (line) {
        QApplication::clipboard()->setText(QString::fromStdString(*line));
        shared::Notification done;
        done.kind = shared::NotificationKind::Success;
        done.message = i18n::localize("workspace.credential.public_key_copied");
        shared::push_notification(target, std::move(done));
      } else {
        shared::Notification failed;
        failed.kind = shared::NotificationKind::Error;
        failed.message = i18n::localize("workspace.credential.public_key_unreadable", {{"path", path}});
        shared::push_notification(target, std::move(failed));
      }
    });
  });
}

std::optional<QString> delete_effect_text(const hosts::HostData& data, const hosts::Credential& c) {
  const std::uint64_t n = credential_usage_count(data, c.id);
  // With no host using the credential there is no effect to describe, so the dialog is given no
  // such text.
  if (n == 0) return std::nullopt;
  return count_text(hosts_lose_password(c) ? "workspace.credential.in_use_then_no_password"
                                           : "workspace.credential.in_use_then_password",
                    n);
}

// Each handler that needs the store captures its own shared_ptr and so keeps it alive, while
// window is held as a bare pointer.
void install_credential_handlers(QWidget* window, std::shared_ptr<host::HostStore> store) {
  auto open = [window, store](CredentialDialogMode mode, std::optional<hosts::Id> id) {
    open_credential_dialog(mode, id, store, window);
  };
  app::on_action(window, ActionId::NewCredential, [open](const app::Action&) { open(CredentialDialogMode::New, {}); });
  app::on_action(window, ActionId::GenerateCredentialKey,
                 [open](const app::Action&) { open(CredentialDialogMode::Generate, {}); });
  app::on_action(window, ActionId::EditCredential, [open, store](const app::Action& a) {
    auto id = id_of(a);
    if (id && store->data().find_credential(*id)) open(CredentialDialogMode::Edit, id);
  });
  app::on_action(window, ActionId::CopyCredentialPublicKey, [window, store](const app::Action& a) {
    if (auto id = id_of(a)) copy_credential_public_key(window, store, *id);
  });
  app::on_action(window, ActionId::DeleteCredential, [window, store](const app::Action& a) {
    auto id = id_of(a);
    const hosts::Credential* c = id ? store->data().find_credential(*id) : nullptr;
    if (!c) return;
    // Worked out before the dialog opens, since its callback runs later, when c may no longer
    // point at a live credential. The callback therefore holds the id and this flag by value.
    const bool no_password = hosts_lose_password(*c);
    auto* dialog = shared::confirm_delete(
        QString::fromStdString(c->name), delete_effect_text(store->data(), *c),
        [store, id = *id, no_password] {
          store->update([&](hosts::HostData& d) { (void)hosts::remove_credential(d, id, no_password); });
        },
        window);
    dialog->setObjectName("credential-delete-dialog");
  });
}

}  // namespace korvane::credential
