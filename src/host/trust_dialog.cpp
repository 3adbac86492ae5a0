/*
 * Asks the user whether to trust an unknown host key and hands the answer to whoever waits on the
 * TrustAnswer's future. Confirm, cancel and destruction of the dialog each send an answer, and the
 * first one wins.
 */
#include "host/trust_dialog.h"

#include <QLabel>

#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/plain_text.h"
#include "ssh_terminal/describe.h"
#include "ui/element_id.h"

namespace korvane::host {

bool TrustAnswer::send(bool trust) {
  std::lock_guard lock(mutex_);
  // A promise takes one value and throws on a second. After a confirm the dialog is deleted on
  // close, and the false sent from destroyed stops here.
  if (sent_) return false;
  sent_ = true;
  promise_.set_value(trust);
  return true;
}

shared::Dialog* open_host_key_trust_dialog(QWidget* window, const ssh::UnknownHostKey& key,
                                           std::shared_ptr<TrustAnswer> answer) {
  auto* dialog = new shared::Dialog("host-trust-dialog", i18n::localize("host.trust.title"), window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Plain text: the host name and the jump host's name come from the form.
  auto* message = shared::plain_label(QString::fromStdString(ssh_terminal::describe_unknown_host(key)));
  ui::set_element_id(message, "host-trust-message");
  message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  dialog->set_content(message);
  auto* footer = shared::build_dialog_footer("host-trust-confirm", i18n::localize("host.trust.trust"));
  dialog->set_footer(footer);
  dialog->make_enter_decline();
  dialog->on_confirm([answer] {
    answer->send(true);
    return true;
  });
  dialog->on_cancel([answer] { answer->send(false); });
  // Covers a dialog destroyed without a confirm or a cancel, so the waiting side is still
  // released.
  QObject::connect(dialog, &QObject::destroyed, [answer] { answer->send(false); });
  dialog->open();
  return dialog;
}

}  // namespace korvane::host
