#pragma once

// The two ends of a setup code: the view that shows this computer's code as text and as
// a QR symbol, with a button that copies it, and the dialog that joins with a pasted code
// and the sync password.

#include <QDialog>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "shared/dialog.h"
#include "sync_service/qt/qr_image.h"
#include "sync_service/qt/sync_dialog.h"

class QLabel;
class QVBoxLayout;

namespace korvane::shared {
class Button;
class TextArea;
class TextInput;
}  // namespace korvane::shared

namespace korvane::sync_service {

// --- the setup-code view ---

namespace code_state {
struct Making {};
struct Shown {
  std::shared_ptr<const std::string> code;
  std::shared_ptr<const QrImage> qr;  // none: too long for a QR symbol
};
struct Failed {
  SyncError error;
};
}  // namespace code_state
using CodeState = std::variant<code_state::Making, code_state::Shown, code_state::Failed>;

class SetupCodeDialog final : public shared::Dialog {
 public:
  SetupCodeDialog(QWidget* parent);

  const CodeState& state() const { return state_; }
  // The arrival step: the code or the error, once.
  void arrive(sync_service::Outcome<std::string> outcome);

 private:
  void show_state();
  void copy_code();

  CodeState state_ = code_state::Making{};
  QWidget* body_;
  QVBoxLayout* column_;
  shared::Button* copy_;
};

// Asks the service for a new code; the view shows "Making…" until it comes.
SetupCodeDialog* open_setup_code_dialog(const std::shared_ptr<SyncService>& service, QWidget* window);

// --- the join-with-code dialog ---

class JoinCodeDialog final : public SyncDialog {
 public:
  JoinCodeDialog(std::shared_ptr<SyncService> service, QWidget* parent);
  void focus_code();

 private:
  void commit() override;
  void working_changed() override;
  bool answer_failure(const SyncError& error) override;

  shared::TextArea* code_;
  shared::TextInput* password_;
  QLabel* working_line_;
};

JoinCodeDialog* open_join_code_dialog(std::shared_ptr<SyncService> service, QWidget* window);

}  // namespace korvane::sync_service
