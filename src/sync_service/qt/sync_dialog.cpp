/*
 * Carries a sync dialog from its confirm to its end. The confirm handler starts commit() when
 * nothing is under way; the operation goes through await(), which holds working_ up, hops back to
 * the event loop with the answer and passes it to finish_sync_dialog. Success sets done_ and
 * confirms once more, and only that confirm is let through to close. The helpers before it check
 * and read typed passwords and ask before a login goes over plain http.
 */
#include "sync_service/qt/sync_dialog.h"

#include <QSizePolicy>
#include <QTimer>
#include <QWidget>

#include "base/unicode.h"
#include "i18n/i18n.h"
#include "shared/input.h"
#include "shared/notifications.h"
#include "sync_service/error_text.h"
#include "ui/element_id.h"

namespace korvane::sync_service {

QString sync_password_problem_text(SyncPasswordProblem problem) {
  switch (problem) {
    case SyncPasswordProblem::Missing: return i18n::localize("sync.dialog.password_missing");
    case SyncPasswordProblem::TooShort:
      return i18n::localize("sync.dialog.too_short", {{"count", std::to_string(MIN_SYNC_PASSWORD_CHARS)}});
    case SyncPasswordProblem::Mismatch: break;
  }
  return i18n::localize("sync.dialog.mismatch");
}

std::optional<SyncPasswordProblem> check_new_sync_password(const base::SecretString& password,
                                                           const base::SecretString& repeat) {
  // Length comes before the repeat: "short" with "other" is TooShort, not Mismatch. Two empty
  // texts end here as well, so this check never returns Missing.
  if (base::count_chars(password.view()) < MIN_SYNC_PASSWORD_CHARS) return SyncPasswordProblem::TooShort;
  // Never trimmed: a trailing space is part of the password.
  if (password.view() != repeat.view()) return SyncPasswordProblem::Mismatch;
  return std::nullopt;
}

base::SecretString secret_text(const shared::TextInput* input) {
  QByteArray typed = input->text().toUtf8();
  base::SecretString text(std::string_view(typed.constData(), static_cast<std::size_t>(typed.size())));
  base::secure_zero(typed.data(), static_cast<std::size_t>(typed.size()));
  return text;
}

shared::TextInput* labelled_input(std::string_view element_id, const QString& label, bool masked, QWidget* parent) {
  auto* input = new shared::TextInput(element_id, {}, parent);
  input->set_masked(masked);
  input->setAccessibleName(label);
  return input;
}

void hide_keeping_room(QWidget* line) {
  QSizePolicy policy = line->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  line->setSizePolicy(policy);
  line->hide();
}

shared::Dialog* ask_login_in_clear(const std::shared_ptr<SyncService>& service, std::string url,
                                   std::function<void()> then, QWidget* parent) {
  // Basic authentication over plain http: the password crosses the network readable by
  // anyone on the way, with every request. The user says so before anything is sent.
  std::weak_ptr<SyncService> weak = service;
  auto* question = shared::open_confirm_dialog(
      i18n::localize("sync.webdav.plain_http_title"), i18n::localize("sync.webdav.plain_http"),
      i18n::localize("sync.webdav.plain_http_confirm"),
      [weak, url = std::move(url), then = std::move(then)] {
        // The question holds the service weakly: left open, it does not keep the service alive,
        // and a yes after the service is gone does nothing, `then` included.
        auto alive = weak.lock();
        if (!alive) return;
        // Told before `then` runs, since `then` may start the same operation again and ask whether
        // this address was agreed to.
        alive->agree_to_login_in_clear(url);
        if (then) then();
      },
      parent);
  ui::set_element_id(question, "sync-login-in-clear-dialog");
  // A yes must be chosen, never an Enter that was meant for the form.
  question->make_enter_decline();
  return question;
}

SyncDialog::SyncDialog(std::string_view element_id, const QString& title, std::shared_ptr<SyncService> service,
                       QWidget* parent)
    : shared::Dialog(element_id, title, parent), service_(std::move(service)) {
  on_confirm([this] {
    if (done_) return true;
    if (!working_) commit();
    return false;
  });
}

QWidget* SyncDialog::notice_window() const {
  return parentWidget() ? parentWidget()->window() : const_cast<SyncDialog*>(this);
}

void SyncDialog::show_notice(const QString& text, shared::TextInput* field) const {
  shared::push_notification(notice_window(), shared::form_error_notification(text, field));
}

void SyncDialog::set_working(bool working) {
  if (working) focus_before_work_ = focusWidget();
  working_ = working;
  working_changed();
  // A field deleted meanwhile reads as null, and one that working_changed() left disabled cannot
  // take the focus: both are passed over.
  if (QWidget* const before = focus_before_work_.data(); !working && before && before->isEnabled()) {
    before->setFocus(Qt::OtherFocusReason);
  }
}

void SyncDialog::await(SyncTask<void> task) {
  set_working(true);
  QPointer<SyncDialog> self(this);
  task.then([self](sync_service::Outcome<void> result) {
    // Always on a later turn of the loop, also for an answer that is there at once.
    if (!self) return;
    QTimer::singleShot(0, self, [self, result = std::move(result)] {
      SyncDialog* const shown = self.data();
      // The dialog can be closed in the turn between the answer and this call and still exist, so
      // its outcome is looked at as well as its pointer.
      if (!shown || shown->outcome() != shared::Dialog::Outcome::Open) return;
      shown->set_working(false);
      finish_sync_dialog(*shown, result);
    });
  });
}

void finish_sync_dialog(SyncDialog& dialog, const sync_service::Outcome<void>& result) {
  // await() has ended the working state by now, so a dialog that answers the failure itself may
  // start a new operation from here.
  if (!result && dialog.answer_failure(result.error())) return;
  if (!result) {
    dialog.show_notice(sync_error_text(result.error()));
    return;
  }
  shared::update_window_notifications(dialog.notice_window());
  // Set before confirm(): the handler would otherwise find nothing under way and run commit() a
  // second time.
  dialog.done_ = true;
  dialog.confirm();
}

}  // namespace korvane::sync_service
