#pragma once

// What the sync dialogs share: the check of a typed sync password, the sync notice (the
// window's form-error notice) and the one result step. A dialog's confirm never closes it
// by itself: it ignores a confirm while working, starts one operation of the service and
// awaits its answer; success closes the dialog, a failure shows the error as the notice,
// and an answer that comes after the dialog was closed is dropped. UI thread only.

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "base/secure.h"
#include "shared/dialog.h"
#include "sync_service/service.h"

namespace korvane::shared {
class TextInput;
}

namespace korvane::sync_service {

enum class SyncPasswordProblem : std::uint8_t { Missing, TooShort, Mismatch };
inline constexpr std::size_t MIN_SYNC_PASSWORD_CHARS = 12;

QString sync_password_problem_text(SyncPasswordProblem problem);
// A new password: at least 12 characters (Unicode scalar values), the same bytes twice.
std::optional<SyncPasswordProblem> check_new_sync_password(const base::SecretString& password,
                                                           const base::SecretString& repeat);

// The typed text as a secret; the UTF-8 copy Qt hands out is wiped.
base::SecretString secret_text(const shared::TextInput* input);
// A masked one-line input whose accessible name is its label.
shared::TextInput* labelled_input(std::string_view element_id, const QString& label, bool masked, QWidget* parent);

// Hides the line a dialog shows only while it works and keeps its room: its coming and going
// moves and squeezes none of the fields and buttons under the user's pointer.
void hide_keeping_room(QWidget* line);

// Asks before a WebDAV login goes over plain http to `url` on another machine; a yes is
// told to the service, then `then` runs.
shared::Dialog* ask_login_in_clear(const std::shared_ptr<SyncService>& service, std::string url,
                                   std::function<void()> then, QWidget* parent);

class SyncDialog : public shared::Dialog {
 public:
  SyncDialog(std::string_view element_id, const QString& title, std::shared_ptr<SyncService> service, QWidget* parent);

  bool working() const { return working_; }
  // The window the dialog shows over, where its notices go.
  QWidget* notice_window() const;
  // `field`, when given, is the input the notice is about: it is marked until edited.
  void show_notice(const QString& text, shared::TextInput* field = nullptr) const;

 protected:
  // The dialog's confirm: its checks, then one operation handed to `await`.
  virtual void commit() = 0;
  // After every change of `working`: inputs disabled, the working line shown.
  virtual void working_changed() {}
  void set_working(bool working);
  void await(SyncTask<void> task);
  // A failure the dialog answers itself instead of showing it; true when it did.
  virtual bool answer_failure(const SyncError&) { return false; }

  std::shared_ptr<SyncService> service_;

 private:
  friend void finish_sync_dialog(SyncDialog& dialog, const sync_service::Outcome<void>& result);
  bool working_ = false;
  bool done_ = false;
  // Disabling the inputs while working moves the focus on; a failure gives it back.
  QPointer<QWidget> focus_before_work_;
};

// Success: the notice goes and the dialog closes; failure: the error's text as the notice.
void finish_sync_dialog(SyncDialog& dialog, const sync_service::Outcome<void>& result);

}  // namespace korvane::sync_service
