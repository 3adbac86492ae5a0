#pragma once

// The sync password dialog of the five steps that need one: set sync up where there is
// none, join a sync, take the password changed on another device, rejoin after a reset
// elsewhere, change the password. It checks what was typed and hands the password to
// the service's operation of its mode.

#include <optional>
#include <variant>

#include "sync_service/qt/sync_dialog.h"

class QLabel;

namespace korvane::shared {
class Button;
class TextInput;
}  // namespace korvane::shared

namespace korvane::sync_service {

enum class UnlockReason : std::uint8_t { Join, NewPassword, Reset };

namespace password_mode {
struct Create {
  SyncLocation location;
};
struct Unlock {
  SyncLocation location;
  UnlockReason reason = UnlockReason::Join;
};
struct Change {};
}  // namespace password_mode
using PasswordMode = std::variant<password_mode::Create, password_mode::Unlock, password_mode::Change>;

class PasswordDialog final : public SyncDialog {
 public:
  PasswordDialog(std::shared_ptr<SyncService> service, PasswordMode mode, std::optional<base::SecretString> login,
                 QWidget* parent);

  const PasswordMode& mode() const { return mode_; }
  void focus_password();

 private:
  void commit() override;
  void working_changed() override;
  void fill_generated_password();

  PasswordMode mode_;
  std::optional<base::SecretString> login_;
  shared::TextInput* password_;
  shared::TextInput* repeat_ = nullptr;
  shared::Button* generate_ = nullptr;
  QLabel* working_line_;
};

PasswordDialog* open_sync_password_dialog(std::shared_ptr<SyncService> service, PasswordMode mode,
                                          std::optional<base::SecretString> login, QWidget* window);

}  // namespace korvane::sync_service
