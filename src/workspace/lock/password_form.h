#pragma once

// The app lock's password form in the dialogs that turn the lock on, change its password
// and turn it off. It checks what needs no verifier (length, repetition, a typed current
// password) and hands the passwords to the lock; a failure is said under the fields, the
// current password field is emptied and takes the focus. UI thread only.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "workspace/lock/app_lock.h"

class QLabel;

namespace korvane::shared {
class TextInput;
}

namespace korvane::workspace {

class PasswordForm : public QWidget {
 public:
  PasswordForm(std::shared_ptr<AppLock> lock, PasswordFormMode mode, QWidget* parent = nullptr);

  PasswordFormMode mode() const { return mode_; }
  bool busy() const { return busy_; }
  // Set once by the dialog that shows the form when it closes: a late success closes nothing.
  void mark_closed() { closed_ = true; }

  // Checks and hands over; ignored while a request runs.
  void submit();
  // The new password field when turning the lock on, else the current password field.
  void focus_first_field();

  // After every change of `busy`.
  std::function<void()> on_busy_changed;
  // A request succeeded and the dialog is still open.
  std::function<void()> on_success;

 private:
  friend struct PasswordFormWatch;  // the tests' look at its error (testing/)
  void finish(std::optional<std::string> error);
  void set_busy(bool busy);
  // A refusal of the form's own and the field it is about.
  struct Refusal {
    std::string text;
    shared::TextInput* field;
  };
  // `field`, when the reason is about one, is marked and takes the focus.
  void show_error(std::optional<std::string> error, shared::TextInput* field = nullptr);
  std::optional<Refusal> own_check(const base::SecretString& current, const base::SecretString& next) const;

  std::shared_ptr<AppLock> lock_;
  PasswordFormMode mode_;
  shared::TextInput* current_;
  shared::TextInput* new_;
  shared::TextInput* repeat_;
  QLabel* error_line_;
  std::optional<std::string> error_;
  bool busy_ = false;
  bool closed_ = false;
};

}  // namespace korvane::workspace
