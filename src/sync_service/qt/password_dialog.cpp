/*
 * Builds one form out of the mode it is given and starts the service operation that fits that
 * mode. The mode first picks the texts, then decides whether the repeat field and the generate
 * button exist. Those two stay null when unlocking, and the later steps test the pointers or the
 * mode before they use them. A commit checks what was typed, then passes the password and a copy
 * of the stored login to the service through the base dialog's await(). The working state disables
 * the controls and shows the progress line.
 */
#include "sync_service/qt/password_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "base/secure.h"
#include "hosts/sync/setup.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/form_grid.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"

namespace korvane::sync_service {
namespace {

// Each member is a localization key, not text for display, so it goes through i18n::localize()
// before it reaches a widget. The views point at string literals, which is why the struct can be
// returned by value without owning anything.
struct ModeTexts {
  std::string_view title;
  std::string_view commit;
  std::string_view description;
  std::string_view label;
  std::string_view working;
};

// Create and Change share the "new password" label, while the three unlock reasons ask for the
// existing one. Join leaves the switch by break and takes the final return, so every mode gets a
// full set of texts.
ModeTexts texts_of(const PasswordMode& mode) {
  if (std::holds_alternative<password_mode::Create>(mode))
    return {"sync.dialog.create_title", "sync.dialog.create", "sync.dialog.create_description",
            "sync.dialog.new_password", "sync.dialog.creating"};
  if (std::holds_alternative<password_mode::Change>(mode))
    return {"sync.dialog.change_title", "sync.dialog.change", "sync.dialog.change_description",
            "sync.dialog.new_password", "sync.dialog.changing"};
  switch (std::get<password_mode::Unlock>(mode).reason) {
    case UnlockReason::NewPassword:
      return {"sync.dialog.new_password_title", "sync.dialog.continue", "sync.dialog.new_password_description",
              "sync.dialog.password", "sync.dialog.joining"};
    case UnlockReason::Reset:
      return {"sync.dialog.reset_title", "sync.dialog.join", "sync.dialog.reset_description", "sync.dialog.password",
              "sync.dialog.joining"};
    case UnlockReason::Join: break;
  }
  return {"sync.dialog.join_title", "sync.dialog.join", "sync.dialog.join_description", "sync.dialog.password",
          "sync.dialog.joining"};
}

// A WebDAV or S3 location is no folder of the user's: its descriptions say "location".
std::string_view description_of(const PasswordMode& mode, std::string_view folder_text) {
  // Stays null for Change and for the unlock reasons NewPassword and Reset, whose texts are used
  // unchanged. Only Create and a first Join have a remote variant: a Join on a WebDAV location
  // yields join_description_remote, the same Join on a folder keeps folder_text.
  const SyncLocation* location = nullptr;
  if (const auto* create = std::get_if<password_mode::Create>(&mode)) location = &create->location;
  if (const auto* unlock = std::get_if<password_mode::Unlock>(&mode); unlock && unlock->reason == UnlockReason::Join)
    location = &unlock->location;
  if (!location || std::holds_alternative<sync::location::Folder>(*location)) return folder_text;
  return std::holds_alternative<password_mode::Create>(mode) ? "sync.dialog.create_description_remote"
                                                             : "sync.dialog.join_description_remote";
}

QLabel* small_line(std::string_view id, const QString& text, std::string_view tone, QWidget* parent) {
  auto* line = shared::wrapped_label(text, parent);
  ui::set_element_id(line, id);
  shared::set_text_size(line, "small");
  shared::set_tone(line, tone);
  return line;
}

}  // namespace

// The base class is initialised before the members, so texts_of(mode) reads the mode before mode_
// takes it over by move. The body of the constructor must use mode_, as the parameter is moved
// from by then.
PasswordDialog::PasswordDialog(std::shared_ptr<SyncService> service, PasswordMode mode,
                               std::optional<base::SecretString> login, QWidget* parent)
    : SyncDialog("sync-password-dialog", i18n::localize(texts_of(mode).title), std::move(service), parent),
      mode_(std::move(mode)),
      login_(std::move(login)) {
  const ModeTexts texts = texts_of(mode_);
  // True for Create and Change. Only a password that is being chosen needs a second entry, the
  // generator and the warning that it can't be recovered; an unlock form has the single field.
  const bool new_password = !std::holds_alternative<password_mode::Unlock>(mode_);
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.75));
  column->addWidget(
      small_line("sync-dialog-description", i18n::localize(description_of(mode_, texts.description)), "muted", body));
  auto* grid = new shared::FormGrid(1, body);
  password_ = labelled_input("sync-password", i18n::localize(texts.label), true, body);
  grid->add_field(i18n::localize(texts.label), password_, 1);
  if (new_password) {
    repeat_ = labelled_input("sync-password-repeat", i18n::localize("sync.dialog.repeat"), true, body);
    grid->add_field(i18n::localize("sync.dialog.repeat"), repeat_, 1);
  }
  column->addWidget(grid);
  if (new_password) {
    generate_ = new shared::Button("sync-generate-password", i18n::localize("sync.dialog.generate"),
                                   shared::ButtonVariant::Outline, body);
    generate_->on_click([this] { fill_generated_password(); });
    column->addWidget(generate_, 0, Qt::AlignLeft);
    column->addWidget(small_line("sync-cannot-recover", i18n::localize("sync.dialog.cannot_recover"), "warning", body));
  }
  // Created for every mode and hidden at first; working_changed() shows it while an operation
  // runs.
  working_line_ = small_line("sync-working", i18n::localize(texts.working), "muted", body);
  hide_keeping_room(working_line_);
  column->addWidget(working_line_);
  set_content(body);
  set_footer(shared::build_dialog_footer("sync-commit", i18n::localize(texts.commit)));
}

void PasswordDialog::focus_password() {
  password_->setFocus(Qt::OtherFocusReason);
}

// Reached only through the generate button, which exists together with repeat_. Both fields get
// the same text, so the equality check in commit() holds unless the user edits one of them.
void PasswordDialog::fill_generated_password() {
  base::SecretString generated = hosts::sync_worker::generate_sync_password();
  // QString stores UTF-16, so this is a second copy of the password outside the SecretString. It
  // is the one wiped by hand below, with its size counted in QChar units and not in bytes.
  QString text = QString::fromUtf8(generated.data(), static_cast<qsizetype>(generated.size()));
  for (auto* input : {password_, repeat_}) {
    if (!input) continue;
    // A deep copy for each input: a shared one would keep `text`'s buffer alive beyond the
    // wipe below, or be blanked by it.
    input->setText(QString(text.constData(), text.size()));
    // Shown, so that the user can write it down.
    input->set_masked(false);
  }
  // Not shared with anything, so this wipes the buffer itself and not a detached copy.
  base::secure_zero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
  // Two equal texts long enough answer whatever the last commit refused in them.
  drop_form_error();
}

// Nothing is sent until the input passes. With a repeat field both entries go through
// check_new_sync_password(); without one only an empty password is refused here, because whether
// an existing password is right shows only when the service uses it.
void PasswordDialog::commit() {
  base::SecretString password = secret_text(password_);
  std::optional<SyncPasswordProblem> problem;
  if (repeat_) {
    problem = check_new_sync_password(password, secret_text(repeat_));
  } else if (password.empty()) {
    problem = SyncPasswordProblem::Missing;
  }
  if (problem) {
    // A second entry that differs is the repeat's fault; anything else is the password's.
    show_notice(sync_password_problem_text(*problem),
                *problem == SyncPasswordProblem::Mismatch && repeat_ ? repeat_ : password_);
    return;
  }
  // A copy, so that login_ keeps its value and commit() can run again after a failed attempt.
  // Changing the password needs neither a login nor a location, so that branch leaves the copy
  // unused.
  std::optional<base::SecretString> login = login_;
  if (const auto* create = std::get_if<password_mode::Create>(&mode_)) {
    await(service_->set_up_sync(create->location, std::move(login), std::move(password)));
  } else if (const auto* unlock = std::get_if<password_mode::Unlock>(&mode_)) {
    // True for Join and Reset, false for NewPassword: a device that only takes over a changed
    // password passes false and so doesn't ask for its state to be forgotten.
    const bool forget_state = unlock->reason != UnlockReason::NewPassword;
    await(service_->join_sync(unlock->location, std::move(login), std::move(password), forget_state));
  } else {
    await(service_->change_sync_password(std::move(password)));
  }
}

void PasswordDialog::working_changed() {
  const bool idle = !working();
  // The list names all controls of the fullest form. In an unlock form repeat_ and generate_ are
  // null, hence the check in the loop.
  for (QWidget* control : std::initializer_list<QWidget*>{password_, repeat_, generate_})
    if (control) control->setEnabled(idle);
  working_line_->setVisible(!idle);
}

// With WA_DeleteOnClose Qt deletes the dialog once it closes, so the returned pointer is good only
// while the dialog is open. A caller that keeps it longer needs a QPointer.
PasswordDialog* open_sync_password_dialog(std::shared_ptr<SyncService> service, PasswordMode mode,
                                          std::optional<base::SecretString> login, QWidget* window) {
  auto* dialog = new PasswordDialog(std::move(service), std::move(mode), std::move(login), window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  dialog->focus_password();
  return dialog;
}

}  // namespace korvane::sync_service
