/*
 * Holds the two dialogs around set-up codes: one shows this computer's code, the other joins with
 * a code from elsewhere. The first is driven by `state_`, which goes once from `Making` to `Shown`
 * or `Failed`, with `show_state` rebuilding the body from it. The second checks its fields
 * locally, then awaits the service's join, and commits again if the user agrees to send the login
 * in clear. Both delete themselves on close, so callbacks that may come later hold them through a
 * `QPointer`.
 */
#include "sync_service/qt/code_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "base/unicode.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/elided_label.h"
#include "shared/form_grid.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/plain_text.h"
#include "sync/setup_code.h"
#include "sync_service/error_text.h"
#include "ui/element_id.h"

namespace korvane::sync_service {
namespace {

QLabel* small_text(std::string_view id, const QString& text, std::string_view tone, QWidget* parent) {
  auto* line = shared::wrapped_label(text, parent);
  if (!id.empty()) ui::set_element_id(line, id);
  shared::set_text_size(line, "small");
  shared::set_tone(line, tone);
  return line;
}

void clear_layout(QVBoxLayout* column) {
  // `takeAt` hands over the item, which does not own its widget, so the two are released
  // separately. `deleteLater` puts off the widget's end until control is back in the event loop.
  while (auto* item = column->takeAt(0)) {
    if (auto* widget = item->widget()) widget->deleteLater();
    delete item;
  }
}

}  // namespace

// --- the setup-code view ---

SetupCodeDialog::SetupCodeDialog(QWidget* parent)
    : shared::Dialog("sync-setup-code-dialog", i18n::localize("sync.code.show_title"), parent) {
  body_ = new QWidget(this);
  column_ = new QVBoxLayout(body_);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(shared::kit_style().px(0.75));
  set_content(body_);
  auto* footer = shared::build_dialog_footer("sync-copy-code", i18n::localize("sync.code.copy"));
  set_footer(footer);
  // Its one action is closing.
  ui::set_element_id(footer->cancel_button(), "close");
  footer->cancel_button()->set_label(i18n::localize("common.close"));
  copy_ = footer->confirm_button();
  on_confirm([this] {
    copy_code();
    return false;
  });
  show_state();
}

void SetupCodeDialog::arrive(sync_service::Outcome<std::string> outcome) {
  // Only the first answer counts; once the code or a failure is shown, a later one is ignored.
  if (!std::holds_alternative<code_state::Making>(state_)) return;
  if (!outcome) {
    state_ = code_state::Failed{std::move(outcome.error())};
  } else {
    // The QR image must be made before the text is moved into the state. If the encoding fails,
    // `qr` is null and the code is still shown as text.
    auto qr = encode_setup_code_qr(*outcome);
    state_ = code_state::Shown{std::make_shared<const std::string>(std::move(*outcome)),
                               qr ? std::make_shared<const QrImage>(std::move(*qr)) : nullptr};
  }
  show_state();
}

void SetupCodeDialog::show_state() {
  clear_layout(column_);
  // Follows the same condition as the check in `copy_code`, so the button is enabled only when
  // there is a code to copy.
  copy_->setEnabled(std::holds_alternative<code_state::Shown>(state_));
  if (std::holds_alternative<code_state::Making>(state_)) {
    column_->addWidget(small_text("sync-code-making", i18n::localize("sync.code.making"), "muted", body_));
    return;
  }
  if (const auto* failed = std::get_if<code_state::Failed>(&state_)) {
    const QString text = i18n::localize("sync.code.failed", {{"reason", sync_error_text(failed->error).toStdString()}});
    auto* line = small_text("sync-code-failed", text, "danger", body_);
    line->setAccessibleName(text);
    column_->addWidget(line);
    return;
  }
  // `Making` and `Failed` have returned above. `std::get` would throw for a new state that was
  // added without its own branch.
  const auto& shown = std::get<code_state::Shown>(state_);
  column_->addWidget(small_text({}, i18n::localize("sync.code.show_description"), "muted", body_));
  if (shown.qr) column_->addWidget(new QrCanvas(shown.qr, body_), 0, Qt::AlignHCenter);
  auto* code = new shared::ElidedLabel("sync-setup-code", QString::fromStdString(*shown.code), body_);
  // Lets the label shrink below the width of its text, so that a long code is elided and does not
  // widen the dialog.
  code->setMinimumWidth(0);
  shared::set_text_size(code, "xsmall");
  shared::set_tone(code, "muted");
  shared::set_mono(code);
  code->setAccessibleName(i18n::localize("sync.code.code"));
  column_->addWidget(code);
  column_->addWidget(small_text("sync-code-warning", i18n::localize("sync.code.warning"), "warning", body_));
}

void SetupCodeDialog::copy_code() {
  const auto* shown = std::get_if<code_state::Shown>(&state_);
  if (!shown) return;
  // Plain text alone, with nothing that names where it came from.
  auto* mime = new QMimeData;
  mime->setText(QString::fromStdString(*shown->code));
  // The clipboard takes ownership of `mime`, so it is not deleted here.
  QApplication::clipboard()->setMimeData(mime);
  shared::Notification done;
  done.kind = shared::NotificationKind::Success;
  done.message = i18n::localize("sync.code.copied");
  // Shown in the parent's window when there is one, otherwise in the dialog itself.
  shared::push_notification(parentWidget() ? parentWidget()->window() : this, std::move(done));
}

SetupCodeDialog* open_setup_code_dialog(const std::shared_ptr<SyncService>& service, QWidget* window) {
  auto* dialog = new SetupCodeDialog(window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto task = service->request_setup_code();
  // The answer may come after the dialog has been closed. The pointer turns null once it is
  // deleted, and the outcome test below covers a dialog that is closed but not yet deleted.
  QPointer<SetupCodeDialog> view(dialog);
  task.then([view](sync_service::Outcome<std::string> code) {
    // The making text shows first, also for a refusal there at once.
    QTimer::singleShot(0, view, [view, code = std::move(code)] {
      if (SetupCodeDialog* const shown = view.data(); shown && shown->outcome() == shared::Dialog::Outcome::Open)
        shown->arrive(code);
    });
  });
  dialog->open();
  return dialog;
}

// --- the join-with-code dialog ---

JoinCodeDialog::JoinCodeDialog(std::shared_ptr<SyncService> service, QWidget* parent)
    : SyncDialog("sync-join-code-dialog", i18n::localize("sync.code.join_title"), std::move(service), parent) {
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.75));
  column->addWidget(small_text({}, i18n::localize("sync.code.join_description"), "muted", body));
  auto* grid = new shared::FormGrid(1, body);
  code_ = new shared::TextArea("sync-code", QStringLiteral("korvane-sync:\u2026"), body);
  code_->set_mono(true);
  code_->set_tab_moves_focus(true);
  code_->setAccessibleName(i18n::localize("sync.code.code"));
  // Four rows at first, growing with the code up to eight.
  const int line = code_->fontMetrics().lineSpacing();
  code_->setMinimumHeight(line * 4 + shared::kit_style().px(1));
  code_->setMaximumHeight(line * 8 + shared::kit_style().px(1));
  grid->add_field(i18n::localize("sync.code.code"), code_, 1);
  password_ = labelled_input("sync-code-password", i18n::localize("sync.dialog.password"), true, body);
  grid->add_field(i18n::localize("sync.dialog.password"), password_, 1);
  column->addWidget(grid);
  working_line_ = small_text("sync-working", i18n::localize("sync.dialog.joining"), "muted", body);
  hide_keeping_room(working_line_);
  column->addWidget(working_line_);
  set_content(body);
  set_footer(shared::build_dialog_footer("sync-code-commit", i18n::localize("sync.dialog.join")));
}

void JoinCodeDialog::focus_code() {
  code_->setFocus(Qt::OtherFocusReason);
}

// The checks run from the code to the password and stop at the first problem, so nothing is handed
// to the service until all of them pass. It is also called again from `answer_failure`, and reads
// the fields afresh each time.
void JoinCodeDialog::commit() {
  const std::string code = code_->toPlainText().toStdString();
  if (base::trim_unicode_white(code).empty()) {
    show_notice(i18n::localize("sync.code.missing"));
    return;
  }
  // Parsing only tests the form here and its result is dropped. The service gets the text as typed
  // and reads it again with the password, off the UI thread.
  if (auto parsed = sync::parse_setup_code(code); !parsed) {
    show_notice(sync_error_text(store_error(std::move(parsed.error()))));
    return;
  }
  base::SecretString password = secret_text(password_);
  if (password.empty()) {
    show_notice(sync_password_problem_text(SyncPasswordProblem::Missing), password_);
    return;
  }
  await(service_->join_with_setup_code(code, std::move(password)));
}

// The code's location sends its login over plain http to another machine: nothing was
// sent there yet, and the same question as for a typed address comes first.
bool JoinCodeDialog::answer_failure(const SyncError& error) {
  // Only this error is handled here; false tells the caller that any other one is still
  // unanswered.
  const auto* in_clear = std::get_if<error::LoginInClear>(&error);
  if (in_clear == nullptr) return false;
  QPointer<JoinCodeDialog> self(this);
  ask_login_in_clear(
      service_, in_clear->url,
      [self] {
        // The dialog may have been closed while the question was open. Committing starts the whole
        // join over, since the refusal came before the store was opened.
        JoinCodeDialog* const shown = self.data();
        if (shown && shown->outcome() == shared::Dialog::Outcome::Open) shown->commit();
      },
      this);
  return true;
}

void JoinCodeDialog::working_changed() {
  // The fields are locked while the join runs, so what they show stays what was submitted, also
  // for a second commit after the question.
  code_->setEnabled(!working());
  password_->setEnabled(!working());
  working_line_->setVisible(working());
}

JoinCodeDialog* open_join_code_dialog(std::shared_ptr<SyncService> service, QWidget* window) {
  auto* dialog = new JoinCodeDialog(std::move(service), window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  // Focus is set after `open`, so that showing the dialog does not move it elsewhere.
  dialog->focus_code();
  return dialog;
}

}  // namespace korvane::sync_service
