#include "workspace/lock/password_form.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <string_view>
#include <vector>

#include "base/unicode.h"
#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/form_grid.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "ui/element_id.h"
#include "workspace/lock/error_line.h"

namespace korvane::workspace {
namespace {

constexpr std::size_t kShortest = 8;

shared::TextInput* masked_input(std::string_view id, QWidget* parent) {
  auto* input = new shared::TextInput(id, {}, parent);
  input->set_masked(true);
  return input;
}

// The typed text as a secret; the UTF-8 copy Qt hands out is wiped.
base::SecretString secret_text(const shared::TextInput* input) {
  QByteArray typed = input->text().toUtf8();
  base::SecretString text(std::string_view(typed.constData(), static_cast<std::size_t>(typed.size())));
  base::secure_zero(typed.data(), static_cast<std::size_t>(typed.size()));
  return text;
}

// Empties the field and hides its text again, also when the user had revealed it.
void clear_field(shared::TextInput* input) {
  input->clear();
  input->set_masked(true);
  for (auto* action : input->actions())
    if (action->isCheckable()) action->setChecked(false);
}

std::string text_of(std::string_view key) {
  return i18n::localize(key).toStdString();
}

// The reasons the mode refuses a password for: its own checks, and a wrong current password.
std::vector<std::string_view> refusals_of(PasswordFormMode mode) {
  switch (mode) {
    case PasswordFormMode::Enable: return {"app_lock.too_short", "app_lock.mismatch"};
    case PasswordFormMode::Change:
      return {"app_lock.too_short", "app_lock.mismatch", "app_lock.enter_password", "app_lock.wrong_password"};
    case PasswordFormMode::Disable: return {"app_lock.enter_password", "app_lock.wrong_password"};
  }
  return {};
}

}  // namespace

PasswordForm::PasswordForm(std::shared_ptr<AppLock> lock, PasswordFormMode mode, QWidget* parent)
    : QWidget(parent), lock_(std::move(lock)), mode_(mode) {
  const auto& style = shared::kit_style();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(style.px(0.75));
  auto* grid = new shared::FormGrid(1, this);
  current_ = masked_input("app-lock-password", this);
  new_ = masked_input("app-lock-new-password", this);
  repeat_ = masked_input("app-lock-repeat-password", this);
  const bool asks_current = mode != PasswordFormMode::Enable;
  const bool asks_new = mode != PasswordFormMode::Disable;
  if (asks_current) grid->add_field(i18n::localize("app_lock.current_password"), current_, 1);
  if (asks_new) {
    grid->add_field(i18n::localize("app_lock.new_password"), new_, 1)
        ->set_description(i18n::localize("app_lock.password_help"), "app-lock-password-help");
    grid->add_field(i18n::localize("app_lock.repeat_password"), repeat_, 1);
  }
  current_->setVisible(asks_current);
  new_->setVisible(asks_new);
  repeat_->setVisible(asks_new);
  column->addWidget(grid);
  // Its room stays while no reason shows, so that Cancel and the commit button never move
  // at the refusals of this mode; a rarer failure of the lock itself grows the dialog.
  error_line_ = new ErrorLine(refusals_of(mode), this);
  error_line_->hide();
  column->addWidget(error_line_);
}

std::optional<PasswordForm::Refusal> PasswordForm::own_check(const base::SecretString& current,
                                                             const base::SecretString& next) const {
  if (mode_ != PasswordFormMode::Disable) {
    if (base::count_chars(next.view()) < kShortest) return Refusal{text_of("app_lock.too_short"), new_};
    // Compare the fields where they stand, so that the repeated password is never copied out
    // as text.
    if (repeat_->text() != new_->text()) return Refusal{text_of("app_lock.mismatch"), repeat_};
  }
  if (mode_ != PasswordFormMode::Enable && current.empty())
    return Refusal{text_of("app_lock.enter_password"), current_};
  return std::nullopt;
}

void PasswordForm::submit() {
  if (busy_) return;
  base::SecretString current = mode_ == PasswordFormMode::Enable ? base::SecretString() : secret_text(current_);
  base::SecretString next = mode_ == PasswordFormMode::Disable ? base::SecretString() : secret_text(new_);
  auto refusal = own_check(current, next);
  show_error(refusal ? std::optional(refusal->text) : std::nullopt, refusal ? refusal->field : nullptr);
  if (refusal) return;
  set_busy(true);
  QPointer<PasswordForm> self(this);
  auto refused = lock_->submit_password_request(mode_, std::move(current), std::move(next),
                                                [self](std::optional<std::string> outcome) {
                                                  if (self) self->finish(std::move(outcome));
                                                });
  // A refusal is applied on the next turn, as an outcome that came back at once.
  if (refused)
    QTimer::singleShot(0, this, [this, refused = std::move(*refused)]() mutable { finish(std::move(refused)); });
}

void PasswordForm::finish(std::optional<std::string> error) {
  set_busy(false);
  if (!error) {
    clear_field(current_);
    clear_field(new_);
    clear_field(repeat_);
    show_error(std::nullopt);
    if (!closed_ && on_success) on_success();
    return;
  }
  clear_field(current_);
  // A wrong password is the current field's fault; a refusal of the lock's own is no field's.
  const bool wrong = *error == text_of("app_lock.wrong_password");
  show_error(std::move(error), wrong ? current_ : nullptr);
  focus_first_field();
}

void PasswordForm::focus_first_field() {
  (mode_ == PasswordFormMode::Enable ? new_ : current_)->setFocus(Qt::OtherFocusReason);
}

void PasswordForm::set_busy(bool busy) {
  busy_ = busy;
  for (auto* input : {current_, new_, repeat_}) input->setEnabled(!busy);
  if (on_busy_changed) on_busy_changed();
}

void PasswordForm::show_error(std::optional<std::string> error, shared::TextInput* field) {
  error_ = std::move(error);
  const QString text = error_ ? QString::fromStdString(*error_) : QString();
  for (auto* input : {current_, new_, repeat_}) input->set_invalid(input == field);
  if (field) field->setFocus(Qt::OtherFocusReason);
  // The help line stays: it warns that the password cannot be recovered.
  error_line_->setText(text);
  error_line_->setVisible(error_.has_value());
  // A wrapped reason needs room: the dialog grows to it rather than squeezing the fields,
  // upwards, so that its buttons stay under the pointer.
  if (auto* dialog = dynamic_cast<shared::Dialog*>(window())) {
    dialog->grow_keeping_footer();
  } else if (QWidget* top = window(); top != this && top->layout()) {
    top->layout()->activate();
    const int wanted = top->hasHeightForWidth() ? top->heightForWidth(top->width()) : top->sizeHint().height();
    top->resize(top->width(), std::max(top->height(), wanted));
  }
}

}  // namespace korvane::workspace
