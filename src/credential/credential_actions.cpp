#include "credential/credential_actions.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>

#include "hosts/keys/key_files.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "ui/background_executor.h"
#include "ui/dispatcher.h"

namespace korvane::credential {

void copy_credential_public_key(QWidget* window, const std::shared_ptr<host::HostStore>& store, hosts::Id id) {
  const hosts::Credential* c = store->data().find_credential(id);
  if (!c || !c->key_path) return;
  const std::string path = *c->key_path;
  QPointer<QWidget> target(window);
  ui::BackgroundExecutor::shared().spawn([target, path] {
    auto line = hosts::keys::read_private_key_file(path);
    ui::post_to_ui([target, path, line = std::move(line)] {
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

}  // namespace korvane::credential
