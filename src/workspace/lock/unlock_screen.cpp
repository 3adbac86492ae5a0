#include "workspace/lock/unlock_screen.h"

#include <QHBoxLayout>
#include <QFont>
#include <QLabel>
#include <QSizePolicy>
#include <QVBoxLayout>

#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/form_grid.h"
#include "shared/icon.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"
#include "workspace/lock/app_lock.h"
#include "workspace/lock/error_line.h"

namespace korvane::workspace {
namespace {

// The window's title row, which the workspace draws while it shows; here only the name.
QWidget* title_row(QWidget* parent) {
  auto* bar = new QWidget(parent);
  ui::set_element_id(bar, "app-lock-title-bar");
  bar->setFixedHeight(36);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(shared::kit_style().px(0.75), 0, 0, 0);
  auto* name = shared::plain_label(QStringLiteral("Korvane"), bar);
  QFont font = name->font();
  font.setWeight(QFont::Medium);
  name->setFont(font);
  row->addWidget(name);
  row->addStretch(1);
  return bar;
}

// A record gone from the keychain is no read to retry: the screen says what to remove.
QString load_error_text(const AppLockState& s) {
  if (s.stranded_marker) return i18n::localize("app_lock.record_missing_help", {{"path", s.stranded_marker->string()}});
  return i18n::localize("app_lock.load_failed", {{"error", *s.load_error}});
}

}  // namespace

UnlockScreen::UnlockScreen(std::shared_ptr<AppLock> lock, QWidget* parent) : QWidget(parent), lock_(std::move(lock)) {
  shared::install_kit();
  ui::set_element_id(this, "app-lock-trap");
  setAutoFillBackground(true);
  const auto& style = shared::kit_style();
  // The trap fills the window with the screen's stack: the title row over the body.
  auto* trap = new QVBoxLayout(this);
  trap->setContentsMargins(0, 0, 0, 0);
  auto* stack = new QWidget(this);
  ui::set_element_id(stack, "app-lock-screen");
  trap->addWidget(stack);
  auto* outer = new QVBoxLayout(stack);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(title_row(stack));
  auto* body = new QVBoxLayout;
  const int padding = style.px(1.5);
  body->setContentsMargins(padding, padding, padding, padding);
  body->addStretch(1);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(style.px(1));
  auto* icon = new shared::IconView("icons/lock.svg", "muted.foreground", this);
  ui::set_element_id(icon, "app-lock-icon");
  icon->set_size_rem(2.5);
  auto* heading = shared::plain_label(i18n::localize("app_lock.locked"), this);
  ui::set_element_id(heading, "app-lock-title");
  shared::set_text_size(heading, "headline");
  heading->setAlignment(Qt::AlignHCenter);
  auto status_line = [this](const char* id, const char* tone) {
    QLabel* line = shared::plain_label(QString(), this);
    ui::set_element_id(line, id);
    line->setAlignment(Qt::AlignHCenter);
    line->setWordWrap(true);
    shared::set_text_size(line, "small");
    shared::set_tone(line, tone);
    return line;
  };
  loading_ = status_line("app-lock-loading", "muted");
  loading_->setText(i18n::localize("app_lock.loading"));
  load_error_ = status_line("app-lock-load-error", "danger");
  // The file a lost record asks the user to remove can be copied from here.
  load_error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  description_ = status_line("app-lock-description", "muted");
  description_->setText(i18n::localize("app_lock.unlock_description"));
  retry_ =
      new shared::Button("app-lock-retry", i18n::localize("app_lock.retry"), shared::ButtonVariant::Secondary, this);
  retry_->on_click([this] { lock_->begin_load(); });
  column->addWidget(icon, 0, Qt::AlignHCenter);
  column->addWidget(heading);
  column->addWidget(description_);
  column->addWidget(loading_);
  column->addWidget(load_error_);
  column->addWidget(retry_);
  column_ = column;
  auto* centred = new QWidget(stack);
  ui::set_element_id(centred, "app-lock-column");
  centred->setLayout(column);
  // The column takes its own width when the window has room for it; a narrow window
  // narrows it.
  centred->setMaximumWidth(style.px(20));
  centred->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Stretches rather than an alignment: an aligned item gets no height for its width, and
  // wrapped lines would be cut. The column's share outweighs theirs up to its width.
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(centred, 1000);
  row->addStretch(1);
  body->addLayout(row);
  body->addStretch(1);
  outer->addLayout(body, 1);
  subscription_ = lock_->entity().observe([this](const AppLockState&) { sync(); });
  sync();
}

// Made when the screen first asks for the password: most starts read a record that says the
// lock is off while this screen waits unseen, and the form is most of what the screen costs.
void UnlockScreen::make_password_form() {
  password_ = new shared::TextInput("app-lock-password", {}, this);
  password_->set_masked(true);
  password_row_ = new shared::FormField(i18n::localize("app_lock.current_password"), password_, 1, this);
  password_->on_submit([this] { submit(); });
  // Its room stays while it is hidden, so that the field and Unlock never move.
  error_ = new ErrorLine({"app_lock.wrong_password", "app_lock.enter_password"}, this);
  error_->setAlignment(Qt::AlignHCenter);
  unlock_ =
      new shared::Button("app-lock-unlock", i18n::localize("app_lock.unlock"), shared::ButtonVariant::Primary, this);
  unlock_->on_click([this] { submit(); });
  // Under the failed read's line, above Retry.
  const int at = column_->indexOf(retry_);
  column_->insertWidget(at, unlock_);
  column_->insertWidget(at, error_);
  column_->insertWidget(at, password_row_);
}

UnlockScreen::~UnlockScreen() {
  lock_->entity().unobserve(subscription_);
}

void UnlockScreen::sync() {
  const AppLockState& s = lock_->state();
  // While the lock is open the screen is not shown (mostly it never is), so nothing is set;
  // each change after the lock closes sets all of it again.
  if (!s.loading && !s.locked) return;
  const bool asking = !s.loading && !s.load_error;
  if (asking && !password_) make_password_form();
  loading_->setVisible(s.loading);
  load_error_->setVisible(!s.loading && s.load_error);
  if (s.load_error) load_error_->setText(load_error_text(s));
  // The description says what the screen is for while loading and after a failed read too.
  description_->setVisible(true);
  retry_->setVisible(s.load_error.has_value());
  retry_->setEnabled(!s.busy);
  if (password_) {
    password_row_->setVisible(asking);
    unlock_->setVisible(asking);
    // Turns while the password is checked.
    unlock_->set_loading(asking && s.busy);
    password_->setEnabled(asking && !s.busy);
    unlock_->setEnabled(asking && !s.busy);
    show_error(s.unlock_error ? std::optional(QString::fromStdString(*s.unlock_error)) : std::nullopt);
  }
  // The field was disabled while the password was checked: the focus comes back to it.
  if (asking && !s.busy && s.locked && isVisible()) focus_unlock_password();
}

void UnlockScreen::focus_unlock_password() {
  if (password_ && password_->isVisible() && password_->isEnabled())
    password_->setFocus(Qt::OtherFocusReason);
  else if (retry_->isVisible())
    retry_->setFocus(Qt::OtherFocusReason);
}

void UnlockScreen::show_error(const std::optional<QString>& text) {
  error_->setVisible(text.has_value());
  error_->setText(text.value_or(QString()));
  password_->set_invalid(text.has_value());
}

void UnlockScreen::submit() {
  if (!unlock_ || !unlock_->isEnabled()) return;
  // Nothing typed asks for the password; the keychain is not read for it.
  if (password_->text().isEmpty()) {
    show_error(i18n::localize("app_lock.enter_password"));
    return;
  }
  QByteArray typed = password_->text().toUtf8();
  base::SecretString password(std::string_view(typed.constData(), static_cast<std::size_t>(typed.size())));
  base::secure_zero(typed.data(), static_cast<std::size_t>(typed.size()));
  password_->clear();
  lock_->unlock(std::move(password));
}

}  // namespace korvane::workspace
