/*
 * Builds the three password dialogs from one class: the mode picks the texts, and the form does
 * the checking and runs the request. Confirming hands control to the form, whose callbacks bring
 * back its busy state and its success. The form's busy flag decides both which controls can be
 * used and whether a dismissal goes through.
 */
#include "workspace/lock/app_lock_dialogs.h"

#include "i18n/i18n.h"
#include "shared/button.h"
#include "ui/element_id.h"
#include "workspace/lock/password_form.h"

namespace korvane::workspace {
namespace {

struct DialogTexts {
  std::string_view title;
  std::string_view commit;
};

DialogTexts texts_of(PasswordFormMode mode) {
  switch (mode) {
    case PasswordFormMode::Enable: return {"app_lock.enable_title", "app_lock.enable_commit"};
    case PasswordFormMode::Change: return {"app_lock.change_title", "app_lock.change_commit"};
    case PasswordFormMode::Disable: break;
  }
  return {"app_lock.disable_title", "app_lock.disable_commit"};
}

}  // namespace

AppLockDialog::AppLockDialog(std::shared_ptr<AppLock> lock, PasswordFormMode mode, QWidget* parent)
    : shared::Dialog("app-lock-dialog", i18n::localize(texts_of(mode).title), parent) {
  form_ = new PasswordForm(std::move(lock), mode, this);
  set_content(form_);
  set_footer(shared::build_dialog_footer("app-lock-commit", i18n::localize(texts_of(mode).commit)));
  // Cancel stands beside the commit button: the loader's room is kept from the start.
  footer()->confirm_button()->keep_loader_room();
  // Confirming takes two passes. The first submits the form and returns false, which keeps the
  // dialog open; on_success then sets succeeded_ and confirms again, and that pass returns true.
  on_confirm([this] {
    if (succeeded_) return true;
    form_->submit();
    return false;
  });
  form_->on_busy_changed = [this] { sync_busy(); };
  form_->on_success = [this] {
    succeeded_ = true;
    confirm();
  };
  connect(this, &QDialog::finished, this, [this] { form_->mark_closed(); });
}

void AppLockDialog::reject() {
  // Escape and the window's close come here too: nothing dismisses a running request.
  if (!form_->busy()) shared::Dialog::reject();
}

void AppLockDialog::sync_busy() {
  const bool busy = form_->busy();
  footer()->cancel_button()->setEnabled(!busy);
  footer()->confirm_button()->set_loading(busy);
  if (auto* close = ui::find_element<QWidget>(this, "dialog-close")) close->setVisible(!busy);
}

AppLockDialog* open_app_lock_dialog(const std::shared_ptr<AppLock>& lock, PasswordFormMode mode, QWidget* parent) {
  if (!lock || lock->state().locked) return nullptr;
  auto* dialog = new AppLockDialog(lock, mode, parent);
  // The dialog deletes itself once closed, so a caller that keeps the returned pointer needs a
  // QPointer to notice.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  dialog->form().focus_first_field();
  return dialog;
}

}  // namespace korvane::workspace
