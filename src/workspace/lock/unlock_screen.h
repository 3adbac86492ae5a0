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
class QVBoxLayout;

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

 private:
  friend struct UnlockScreenWatch;  // the tests' look at its password field (testing/)
  void make_password_form();
  void sync();
  void submit();
  void show_error(const std::optional<QString>& text);

  std::shared_ptr<AppLock> lock_;
  std::uint64_t subscription_ = 0;
  QVBoxLayout* column_;
  QLabel* loading_;
  QLabel* load_error_;
  QLabel* description_;
  shared::Button* retry_;
  // The password form, none until the screen first asks for the password.
  QLabel* error_ = nullptr;
  shared::TextInput* password_ = nullptr;
  shared::FormField* password_row_ = nullptr;  // the field under its label
  shared::Button* unlock_ = nullptr;
};

}  // namespace korvane::workspace
