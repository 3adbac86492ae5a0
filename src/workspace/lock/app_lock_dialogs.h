#pragma once

// The dialogs that turn the app lock on, change its password and turn it off, each around
// a password form. While the form's request runs the dialog cannot be dismissed: Cancel
// is disabled, the close control hidden, Escape and the window's close refused, and the
// commit button turns its loader where it stands. A success
// closes it; a failure keeps it open with the reason. UI thread only.

#include <memory>

#include "shared/dialog.h"
#include "workspace/lock/app_lock.h"

namespace korvane::workspace {

class PasswordForm;

class AppLockDialog : public shared::Dialog {
 public:
  AppLockDialog(std::shared_ptr<AppLock> lock, PasswordFormMode mode, QWidget* parent);
  PasswordForm& form() const { return *form_; }
  void reject() override;

 private:
  void sync_busy();

  PasswordForm* form_;
  bool succeeded_ = false;
};

// Opens the dialog of `mode` over `parent` (it deletes itself when closed); none while the
// app is locked or without a lock.
AppLockDialog* open_app_lock_dialog(const std::shared_ptr<AppLock>& lock, PasswordFormMode mode, QWidget* parent);

}  // namespace korvane::workspace
