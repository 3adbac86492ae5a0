#pragma once

// The remote location dialog: a WebDAV folder or an S3 bucket with its login, to set sync
// up there or to sign in anew to the current one. It checks the texts, tests the
// connection on request, and on commit asks the service whether sync lives there (then
// the sync password dialog takes over) or keeps the new login.

#include <string>
#include <variant>

#include "shared/busy_focus.h"
#include "sync_service/location_input.h"
#include "sync_service/qt/sync_dialog.h"

class QLabel;

namespace korvane::shared {
class Button;
class Checkbox;
class TextInput;
}  // namespace korvane::shared

namespace korvane::sync_service {

namespace remote_mode {
struct SetUp {
  bool s3 = false;
};
struct Login {
  SyncLocation location;
};
}  // namespace remote_mode
using RemoteMode = std::variant<remote_mode::SetUp, remote_mode::Login>;

QString location_input_error_text(LocationInputError error);

class RemoteDialog final : public SyncDialog {
 public:
  RemoteDialog(std::shared_ptr<SyncService> service, RemoteMode mode, QWidget* parent);

  void focus_first();

 private:
  friend struct RemoteDialogWatch;  // the tests' look at whether it is testing (testing/)
  void commit() override;
  void working_changed() override;
  void test_location();
  void show_test_result(const sync_service::Outcome<void>& result);
  void finish_connect(const sync_service::Outcome<std::optional<bool>>& result, SyncLocation location,
                      std::optional<base::SecretString> login);
  std::expected<LocationInput, LocationInputError> read_location_inputs() const;
  // The field a check of the inputs found wanting.
  shared::TextInput* input_of(LocationInputError error) const;
  bool is_s3() const;
  bool is_login() const { return std::holds_alternative<remote_mode::Login>(mode_); }
  // False when the WebDAV login would go over plain http to another machine and the user
  // has not said yes for this address: the question is asked, and a yes runs `then`.
  bool login_may_go(const SyncLocation& location, void (RemoteDialog::*then)());

  RemoteMode mode_;
  // WebDAV: address, username, password. S3: endpoint, region, bucket, prefix, access key, secret key.
  std::vector<shared::TextInput*> inputs_;
  std::vector<bool> fixed_;  // the place's fields, fixed while signing in anew
  shared::Checkbox* path_style_ = nullptr;
  shared::Button* test_;
  QLabel* working_line_;
  bool testing_ = false;
  // The busy button hands the focus on to a field, whose text it selects: it comes back once
  // the test is done, unless the user moved it meanwhile.
  shared::BusyFocus test_focus_;
};

RemoteDialog* open_remote_dialog(std::shared_ptr<SyncService> service, RemoteMode mode, QWidget* window);
// The sign-in of the current WebDAV or S3 location; nothing for a folder or none.
RemoteDialog* open_sync_login_dialog(const std::shared_ptr<SyncService>& service, QWidget* window);

}  // namespace korvane::sync_service
