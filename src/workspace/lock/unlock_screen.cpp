#include "workspace/lock/unlock_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"
#include "workspace/lock/app_lock.h"

namespace korvane::workspace {

UnlockScreen::UnlockScreen(std::shared_ptr<AppLock> lock, QWidget* parent) : QWidget(parent), lock_(std::move(lock)) {
  shared::install_kit();
  ui::set_element_id(this, "unlock-screen");
  setAutoFillBackground(true);
  const auto& style = shared::kit_style();
  auto* outer = new QVBoxLayout(this);
  outer->addStretch(1);
  auto* column = new QVBoxLayout;
  column->setSpacing(style.px(0.75));
  auto* heading = shared::plain_label(i18n::localize("app_lock.locked"), this);
  ui::set_element_id(heading, "unlock-title");
  shared::set_text_size(heading, "heading");
  heading->setAlignment(Qt::AlignHCenter);
  status_ = shared::plain_label(QString(), this);
  ui::set_element_id(status_, "unlock-status");
  status_->setAlignment(Qt::AlignHCenter);
  status_->setWordWrap(true);
  shared::set_tone(status_, "muted");
  password_ = new shared::TextInput("unlock-password", i18n::localize("app_lock.current_password"), this);
  password_->set_masked(true);
  password_->on_submit([this] { submit(); });
  error_ = shared::plain_label(QString(), this);
  ui::set_element_id(error_, "unlock-error");
  error_->setAlignment(Qt::AlignHCenter);
  error_->setWordWrap(true);
  shared::set_tone(error_, "danger");
  unlock_ =
      new shared::Button("unlock-button", i18n::localize("app_lock.unlock"), shared::ButtonVariant::Primary, this);
  unlock_->on_click([this] { submit(); });
  retry_ = new shared::Button("unlock-retry", i18n::localize("app_lock.retry"), shared::ButtonVariant::Secondary, this);
  retry_->on_click([this] { lock_->begin_load(); });
  column->addWidget(heading);
  column->addWidget(status_);
  column->addWidget(password_);
  column->addWidget(error_);
  column->addWidget(unlock_);
  column->addWidget(retry_);
  auto* centred = new QWidget(this);
  centred->setLayout(column);
  centred->setFixedWidth(style.px(24));
  // Stretches rather than an alignment: an aligned item gets no height for its width, and
  // wrapped lines would be cut.
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(centred);
  row->addStretch(1);
  outer->addLayout(row);
  outer->addStretch(1);
  subscription_ = lock_->entity().observe([this](const AppLockState&) { sync(); });
  sync();
}

UnlockScreen::~UnlockScreen() {
  lock_->entity().unobserve(subscription_);
}

void UnlockScreen::sync() {
  const AppLockState& s = lock_->state();
  const bool asking = !s.loading && !s.load_error;
  if (s.loading)
    status_->setText(i18n::localize("app_lock.loading"));
  else if (s.load_error)
    status_->setText(i18n::localize("app_lock.load_failed", {{"error", *s.load_error}}));
  else
    status_->setText(i18n::localize("app_lock.unlock_description"));
  password_->setVisible(asking);
  unlock_->setVisible(asking);
  retry_->setVisible(s.load_error.has_value());
  retry_->setEnabled(!s.busy);
  password_->setEnabled(asking && !s.busy);
  unlock_->setEnabled(asking && !s.busy);
  error_->setVisible(s.unlock_error.has_value());
  error_->setText(s.unlock_error ? QString::fromStdString(*s.unlock_error) : QString());
  password_->set_invalid(s.unlock_error.has_value());
  // The field was disabled while the password was checked: the focus comes back to it.
  if (asking && !s.busy && s.locked && isVisible()) focus_unlock_password();
}

void UnlockScreen::focus_unlock_password() {
  if (password_->isVisible() && password_->isEnabled())
    password_->setFocus(Qt::OtherFocusReason);
  else if (retry_->isVisible())
    retry_->setFocus(Qt::OtherFocusReason);
}

void UnlockScreen::submit() {
  if (!unlock_->isEnabled() || password_->text().isEmpty()) return;
  QByteArray typed = password_->text().toUtf8();
  base::SecretString password(std::string_view(typed.constData(), static_cast<std::size_t>(typed.size())));
  base::secure_zero(typed.data(), static_cast<std::size_t>(typed.size()));
  password_->clear();
  lock_->unlock(std::move(password));
}

}  // namespace korvane::workspace
