/*
 * Asks for confirmation and, on commit, hands the state of its one box to the service's
 * turn_off_sync, whose task goes to await. SyncDialog supplies the frame, and this class fills in
 * the content, the footer and the two overrides.
 */
#include "sync_service/qt/turn_off_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"

namespace korvane::sync_service {

TurnOffDialog::TurnOffDialog(std::shared_ptr<SyncService> service, QWidget* parent)
    : SyncDialog("sync-turn-off-dialog", i18n::localize("sync.turn_off.title"), std::move(service), parent) {
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.75));
  auto* description = shared::wrapped_label(i18n::localize("sync.turn_off.description"), body);
  shared::set_text_size(description, "small");
  shared::set_tone(description, "muted");
  column->addWidget(description);
  delete_file_ = new shared::Checkbox("sync-delete-own-file", i18n::localize("sync.turn_off.delete_file"), body);
  column->addWidget(delete_file_);
  set_content(body);
  set_footer(shared::build_dialog_footer("sync-turn-off", i18n::localize("sync.turn_off.commit")));
  footer()->confirm_button()->set_variant(shared::ButtonVariant::Danger);
}

void TurnOffDialog::commit() {
  await(service_->turn_off_sync(delete_file_->isChecked()));
}

void TurnOffDialog::working_changed() {
  // The box was read once, in commit, so a tick changed during the work would have no effect;
  // locking it keeps what is shown equal to what was asked.
  delete_file_->setEnabled(!working());
}

TurnOffDialog* open_turn_off_dialog(std::shared_ptr<SyncService> service, QWidget* window) {
  auto* dialog = new TurnOffDialog(std::move(service), window);
  // Qt deletes the dialog after it closes, so the returned pointer is good only until then.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  return dialog;
}

}  // namespace korvane::sync_service
