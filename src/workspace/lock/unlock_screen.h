#pragma once

// What the window shows while the app lock is locked: the state of reading the lock's
// record, a failed read with Retry, or the password field with Unlock. Enter in the
// field unlocks; a wrong password is said under the field, which is cleared, and an
// empty one asks for the password.

#include <QWidget>
#include <memory>
#include <optional>

#include <cstdint>

class QLabel;

namespace korvane::shared {
class Button;
class FormField;
class TextInput;
}  // namespace korvane::shared

namespace korvane::workspace {

class AppLock;

class UnlockScreen : public QWidget {
 public:
  UnlockScreen(std::shared_ptr<AppLock> lock, QWidget* parent = nullptr);
  ~UnlockScreen() override;

  void focus_unlock_password();
  shared::TextInput* password_field() const { return password_; }

 private:
  void sync();
  void submit();
  void show_error(const std::optional<QString>& text);

  std::shared_ptr<AppLock> lock_;
  std::uint64_t subscription_ = 0;
  QLabel* loading_;
  QLabel* load_error_;
  QLabel* description_;
  QLabel* error_;
  shared::TextInput* password_;
  shared::FormField* password_row_;  // the field under its label
  shared::Button* unlock_;
  shared::Button* retry_;
};

}  // namespace korvane::workspace
