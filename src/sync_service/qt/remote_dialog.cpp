/*
 * Asks for a WebDAV or S3 location and its login, either to set sync up or to sign in anew at a
 * known place. One table of fields per kind drives the form, and the order of that table is also
 * the order of the inputs that reading, error focus and placeholders index. Testing and committing
 * both read the fields, ask before a login travels in clear, and start a service task whose result
 * comes back through the event loop. A finished check of a new location closes this dialog and
 * opens the password dialog.
 */
#include "sync_service/qt/remote_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "base/unicode.h"
#include "hosts/sync/location.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/dialog.h"
#include "shared/form_grid.h"
#include "shared/form_scroll.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/plain_text.h"
#include "sync_service/error_text.h"
#include "sync_service/qt/password_dialog.h"
#include "ui/element_id.h"

namespace korvane::sync_service {
namespace {

namespace loc = sync::location;

// label is a localization key, id the element id of the input. part_of_place marks what says where
// the data lies, as opposed to who signs in.
struct FieldShape {
  std::string_view label;
  std::string_view id;
  bool masked = false;
  bool part_of_place = false;  // fixed while signing in anew
};

// The order is relied on by initial_texts(), input_of() and read_location_inputs(). The secret
// must stay last, because it is reached through inputs_.back().
constexpr FieldShape kWebDavFields[] = {
    {"sync.webdav.url", "webdav-url", false, true},
    {"sync.webdav.username", "webdav-username"},
    {"sync.webdav.password", "webdav-password", true},
};
// Six fields against WebDAV's three, again with the secret last. The constructor finds the spot
// for the path-style box by the id "s3-prefix", so renaming that id would drop the box.
constexpr FieldShape kS3Fields[] = {
    {"sync.s3.endpoint", "s3-endpoint", false, true}, {"sync.s3.region", "s3-region", false, true},
    {"sync.s3.bucket", "s3-bucket", false, true},     {"sync.s3.prefix", "s3-prefix", false, true},
    {"sync.s3.access_key", "s3-access-key"},          {"sync.s3.secret_key", "s3-secret-key", true},
};

// A set-up mode carries its kind as a flag, while a login mode has it in the type of its location.
QString title_of(const RemoteMode& mode) {
  if (const auto* set_up = std::get_if<remote_mode::SetUp>(&mode))
    return i18n::localize(set_up->s3 ? "sync.s3.set_up_title" : "sync.webdav.set_up_title");
  return i18n::localize(std::holds_alternative<loc::S3>(std::get<remote_mode::Login>(mode).location)
                            ? "sync.s3.login_title"
                            : "sync.webdav.login_title");
}

// What a sign-in starts from: the place and the login's name; the secret starts empty.
std::vector<std::string> initial_texts(const RemoteMode& mode, bool s3) {
  // Returns one text per field in table order, three or six, as the constructor indexes the result
  // while it walks the table. When setting up, only the S3 prefix is filled in.
  const auto* login = std::get_if<remote_mode::Login>(&mode);
  if (!login) return s3 ? std::vector<std::string>{"", "", "", "Korvane", "", ""} : std::vector<std::string>(3);
  if (const auto* dav = std::get_if<loc::WebDav>(&login->location)) return {dav->url, dav->username, ""};
  // std::get throws on any other type, so a Login mode must hold a WebDAV or S3 location.
  // open_sync_login_dialog() keeps to this by turning folders away.
  const auto& b = std::get<loc::S3>(login->location);
  return {b.endpoint, b.region, b.bucket, b.prefix, b.access_key, ""};
}

std::string text_of(const shared::TextInput* input) {
  return input->text().toStdString();
}

}  // namespace

// SecretKeyMissing leaves the switch and takes the last return, so the function returns a text on
// every path.
QString location_input_error_text(LocationInputError error) {
  switch (error) {
    case LocationInputError::AddressInvalid: return i18n::localize("sync.webdav.url_invalid");
    case LocationInputError::UsernameMissing: return i18n::localize("sync.webdav.username_missing");
    case LocationInputError::PasswordMissing: return i18n::localize("sync.webdav.password_missing");
    case LocationInputError::EndpointInvalid: return i18n::localize("sync.s3.endpoint_invalid");
    case LocationInputError::BucketInvalid: return i18n::localize("sync.s3.bucket_invalid");
    case LocationInputError::AccessKeyMissing: return i18n::localize("sync.s3.access_key_missing");
    case LocationInputError::SecretKeyMissing: break;
  }
  return i18n::localize("sync.s3.secret_key_missing");
}

// title_of(mode) runs in the base initialiser, before mode_ is moved from the parameter. is_s3()
// reads mode_ and therefore can't be used until the member is set.
RemoteDialog::RemoteDialog(std::shared_ptr<SyncService> service, RemoteMode mode, QWidget* parent)
    : SyncDialog("sync-remote-dialog", title_of(mode), std::move(service), parent), mode_(std::move(mode)) {
  const bool s3 = is_s3();
  const auto texts = initial_texts(mode_, s3);
  // The form scrolls as a whole where the screen is shorter than it (a large interface font),
  // rather than squeezing its fields and pushing the footer off the screen. Made inside the
  // dialog, so that its scroll bar is styled once, in place.
  auto* area = new shared::FormScroll(this);
  ui::set_element_id(area, "remote-form-scroll");
  auto* body = new QWidget(area->viewport());
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.75));
  auto* grid = new shared::FormGrid(1, body);
  std::size_t i = 0;
  for (const auto& field : s3 ? std::span<const FieldShape>(kS3Fields) : std::span<const FieldShape>(kWebDavFields)) {
    const QString label = i18n::localize(field.label);
    auto* input = labelled_input(field.id, label, field.masked, body);
    input->setText(QString::fromStdString(texts[i++]));
    // Signing in anew changes the login and not the place, so these fields show their value but
    // can't be edited.
    if (field.part_of_place && is_login()) input->setEnabled(false);
    inputs_.push_back(input);
    // Runs parallel to inputs_, one entry for each input. working_changed() needs it to tell a
    // field that is fixed for good from one disabled only while a task runs.
    fixed_.push_back(field.part_of_place && is_login());
    grid->add_field(label, input, 1);
    // The path-style box stands after the prefix.
    if (s3 && field.id == "s3-prefix") {
      // Exists only in the S3 form, so other code checks the kind or the pointer before using it.
      // It isn't in inputs_, which keeps the indexes there equal to the table's.
      path_style_ = new shared::Checkbox("s3-path-style", i18n::localize("sync.s3.path_style"), body);
      if (const auto* login = std::get_if<remote_mode::Login>(&mode_))
        path_style_->setChecked(std::get<loc::S3>(login->location).path_style);
      path_style_->setEnabled(!is_login());
      grid->add_field({}, path_style_, 1);
    }
  }
  // Placeholders are only hints: a field left empty is still read as empty. They are left out when
  // signing in anew, where the place is already filled in.
  if (!is_login()) {
    inputs_.front()->setPlaceholderText(s3 ? QStringLiteral("https://<ACCOUNT_ID>.r2.cloudflarestorage.com")
                                           : QStringLiteral("https://dav.example.com/Korvane"));
    if (s3) inputs_[1]->setPlaceholderText(QStringLiteral("us-east-1"));
  }
  column->addWidget(grid);
  auto* note = shared::wrapped_label(i18n::localize(s3 ? "sync.s3.note" : "sync.webdav.app_password"), body);
  shared::set_text_size(note, "small");
  shared::set_tone(note, "muted");
  column->addWidget(note);
  working_line_ = shared::wrapped_label(i18n::localize("sync.webdav.connecting"), body);
  ui::set_element_id(working_line_, "remote-working");
  shared::set_text_size(working_line_, "small");
  shared::set_tone(working_line_, "muted");
  hide_keeping_room(working_line_);
  column->addWidget(working_line_);
  area->setWidget(body);
  set_content(area);

  // The same commit button saves the login in one mode and leads on to the password step in the
  // other.
  auto* footer =
      shared::build_dialog_footer("remote-commit", i18n::localize(is_login() ? "common.save" : "sync.webdav.next"));
  test_ = new shared::Button("remote-test", i18n::localize("sync.webdav.test"), shared::ButtonVariant::Outline);
  test_->set_icon("icons/plug.svg");
  test_->on_click([this] { test_location(); });
  footer->add_leading_button(test_);
  set_footer(footer);
}

// Maps a refused input to the field that gets the notice. PasswordMissing and SecretKeyMissing
// share back(), which is index 2 in the WebDAV form and index 5 in the S3 form.
shared::TextInput* RemoteDialog::input_of(LocationInputError error) const {
  // The order of `inputs_`: WebDAV address, username, password; S3 endpoint, region, bucket,
  // prefix, access key, secret key.
  switch (error) {
    case LocationInputError::AddressInvalid:
    case LocationInputError::EndpointInvalid: return inputs_.front();
    case LocationInputError::UsernameMissing: return inputs_[1];
    case LocationInputError::BucketInvalid: return inputs_[2];
    case LocationInputError::AccessKeyMissing: return inputs_[4];
    case LocationInputError::PasswordMissing:
    case LocationInputError::SecretKeyMissing: return inputs_.back();
  }
  return nullptr;
}

bool RemoteDialog::is_s3() const {
  if (const auto* set_up = std::get_if<remote_mode::SetUp>(&mode_)) return set_up->s3;
  return std::holds_alternative<loc::S3>(std::get<remote_mode::Login>(mode_).location);
}

void RemoteDialog::focus_first() {
  // Signing in anew starts at the secret, the one field the user must type.
  (is_login() ? inputs_.back() : inputs_.front())->setFocus(Qt::OtherFocusReason);
}

// Checks and builds the location and login from the fields as they are now, without changing the
// form. The secret is read as a SecretString and not through text_of(), which would make a plain
// std::string of it. An error names the first thing to put right, and input_of() finds its field.
std::expected<LocationInput, LocationInputError> RemoteDialog::read_location_inputs() const {
  const base::SecretString secret = secret_text(inputs_.back());
  if (!is_s3()) return make_webdav_location(text_of(inputs_[0]), text_of(inputs_[1]), secret);
  return make_s3_location(text_of(inputs_[0]), text_of(inputs_[1]), text_of(inputs_[2]), text_of(inputs_[3]),
                          text_of(inputs_[4]), secret, path_style_->isChecked());
}

// True means the caller may go on at once. Otherwise the question is opened and the caller must
// stop: a yes calls `then` from its beginning, which reads the fields again and passes through
// here once more. `then` must therefore be a step that can be started over.
bool RemoteDialog::login_may_go(const SyncLocation& location, void (RemoteDialog::*then)()) {
  auto url = service_->unagreed_in_clear(location);
  if (!url) return true;
  // The answer can come after this dialog is closed or deleted. The QPointer covers deletion, the
  // outcome check a dialog that is closed but still exists.
  QPointer<RemoteDialog> self(this);
  ask_login_in_clear(
      service_, *url,
      [self, then] {
        RemoteDialog* const shown = self.data();
        if (shown && shown->outcome() == shared::Dialog::Outcome::Open) (shown->*then)();
      },
      this);
  return false;
}

void RemoteDialog::test_location() {
  // One test at a time. The flag is set only once a task has started, so a refused input or an
  // open question doesn't block the next click.
  if (testing_) return;
  auto input = read_location_inputs();
  if (!input) {
    show_notice(location_input_error_text(input.error()), input_of(input.error()));
    return;
  }
  if (!login_may_go(input->location, &RemoteDialog::test_location)) return;
  auto task = service_->test_sync_connection(std::move(input->location), std::move(input->login));
  testing_ = true;
  // Paired with give_back() in show_test_result(), which also ends the loading state set here.
  test_focus_.hold(this, [this] { test_->set_loading(true); });
  QPointer<RemoteDialog> self(this);
  task.then([self](sync_service::Outcome<void> result) {
    // A zero timer puts the handling into the event loop, so it doesn't run inside the task's own
    // callback. The dialog is the timer's context, and Qt drops the call if the dialog is
    // destroyed before it is due.
    QTimer::singleShot(0, self, [self, result = std::move(result)] {
      if (RemoteDialog* const shown = self.data(); shown && shown->outcome() == shared::Dialog::Outcome::Open)
        shown->show_test_result(result);
    });
  });
}

// Clears the testing state before it reports, for success and failure alike, so the button can be
// used again either way. The form stays open and its fields are left as they are.
void RemoteDialog::show_test_result(const sync_service::Outcome<void>& result) {
  testing_ = false;
  test_->set_loading(false);
  test_focus_.give_back();
  // Notices of their own: they neither replace nor go with the form's notice.
  shared::Notification note;
  if (result) {
    note.kind = shared::NotificationKind::Success;
    note.message = i18n::localize("sync.webdav.test_ok");
  } else {
    note.kind = shared::NotificationKind::Error;
    note.title = i18n::localize("sync.webdav.test_failed");
    note.message = is_s3() ? bucket_error_text(result.error()) : sync_error_text(result.error());
  }
  shared::push_notification(notice_window(), std::move(note));
}

void RemoteDialog::commit() {
  // A yes to the plain http question comes back here, past the dialog's own guard.
  if (working()) return;
  auto input = read_location_inputs();
  if (!input) {
    show_notice(location_input_error_text(input.error()), input_of(input.error()));
    return;
  }
  if (!login_may_go(input->location, &RemoteDialog::commit)) return;
  // Set only after the input is accepted and the login may go. finish_connect() takes it back, and
  // until then the check at the top turns away a second commit.
  set_working(true);
  QPointer<RemoteDialog> self(this);
  // Both kinds of commit end here with one result type. An empty optional means that a login was
  // changed and nothing follows; a bool is the answer of the location check, which decides the
  // next dialog.
  auto deliver = [self](sync_service::Outcome<std::optional<bool>> result, SyncLocation location,
                        std::optional<base::SecretString> login) {
    QTimer::singleShot(
        0, self,
        [self, result = std::move(result), location = std::move(location), login = std::move(login)]() mutable {
          if (RemoteDialog* const shown = self.data(); shown && shown->outcome() == shared::Dialog::Outcome::Open)
            shown->finish_connect(result, std::move(location), std::move(login));
        });
  };
  if (is_login()) {
    auto task = service_->change_sync_login(input->location, input->login);
    // No login is passed on, since no password dialog follows a changed login.
    task.then([deliver, location = input->location](sync_service::Outcome<void> r) {
      deliver(r ? sync_service::Outcome<std::optional<bool>>(std::nullopt) : std::unexpected(r.error()), location,
              std::nullopt);
    });
    return;
  }
  auto task = service_->check_sync_location(input->location, input->login);
  // Location and login are copied into the callback because the password dialog needs the same
  // values that were checked, and `input` is gone by the time the task ends.
  task.then([deliver, location = input->location, login = input->login](sync_service::Outcome<bool> r) {
    deliver(r ? sync_service::Outcome<std::optional<bool>>(*r) : std::unexpected(r.error()), location, login);
  });
}

void RemoteDialog::finish_connect(const sync_service::Outcome<std::optional<bool>>& result, SyncLocation location,
                                  std::optional<base::SecretString> login) {
  // Comes first so that after a failure the form can be edited and committed again.
  set_working(false);
  if (!result) {
    show_notice(is_s3() ? bucket_error_text(result.error()) : sync_error_text(result.error()));
    return;
  }
  // Window and service are taken before the dialog is finished, so the steps after that use only
  // locals and parameters and no member of a closed dialog.
  QWidget* window = notice_window();
  auto service = service_;
  finish_sync_dialog(*this, {});
  if (!result->has_value()) return;
  // True means the location already holds a sync, so the next dialog asks for its password; false
  // leads to choosing a new one.
  PasswordMode next = **result ? PasswordMode(password_mode::Unlock{std::move(location), UnlockReason::Join})
                               : PasswordMode(password_mode::Create{std::move(location)});
  open_sync_password_dialog(std::move(service), std::move(next), std::move(login), window);
}

void RemoteDialog::working_changed() {
  const bool idle = !working();
  // An input comes back only if it isn't fixed. When signing in anew to S3, index 0 (the endpoint)
  // stays disabled after the task while index 4 (the access key) can be edited again.
  for (std::size_t i = 0; i < inputs_.size(); ++i) inputs_[i]->setEnabled(idle && !fixed_[i]);
  if (path_style_) path_style_->setEnabled(idle && !is_login());
  working_line_->setVisible(!idle);
}

// Qt deletes the dialog when it closes, so the returned pointer must not be used after that.
RemoteDialog* open_remote_dialog(std::shared_ptr<SyncService> service, RemoteMode mode, QWidget* window) {
  auto* dialog = new RemoteDialog(std::move(service), std::move(mode), window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  dialog->focus_first();
  return dialog;
}

// Returns null when no sync location is set or when it is a folder, which has no login to renew.
// Callers must expect that no dialog was opened.
RemoteDialog* open_sync_login_dialog(const std::shared_ptr<SyncService>& service, QWidget* window) {
  const auto location = service->sync_status().location;
  if (!location || std::holds_alternative<loc::Folder>(*location)) return nullptr;
  return open_remote_dialog(service, remote_mode::Login{*location}, window);
}

}  // namespace korvane::sync_service
