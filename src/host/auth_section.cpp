// The SSH authentication fields: password, credential or no password, with the line
// under the choice that says what the host will log in with.
#include <QLabel>

#include "host/host_choices.h"
#include "host/host_form.h"
#include "hosts/kept_keys/key_files.h"
#include "hosts/model/host_rules.h"
#include "i18n/i18n.h"
#include "shared/form_grid.h"
#include "shared/search_select.h"
#include "shared/segmented_control.h"

namespace korvane::host {

namespace {

// What a chosen credential logs in with, for the line under its field.
QString logs_in_with(const hosts::Credential& c, const std::string& user,
                     const std::optional<std::filesystem::path>& keys_folder) {
  // A user name typed for the host wins over the one stored with the credential.
  const std::string u = user.empty() ? c.username : user;
  switch (c.kind) {
    case hosts::CredentialKind::Password: return i18n::localize("host.dialog.logs_in_with.password", {{"user", u}});
    case hosts::CredentialKind::Agent: return i18n::localize("host.dialog.logs_in_with.agent", {{"user", u}});
    case hosts::CredentialKind::Key:
      // A key inside the app's keys folder gets a text without a path; any other key is shown with
      // its path.
      if (hosts::kept_keys::key_path_in_folder(c, keys_folder))
        return i18n::localize("host.dialog.logs_in_with.kept_key", {{"user", u}});
      return i18n::localize("host.dialog.logs_in_with.key", {{"user", u}, {"path", c.key_path.value_or("")}});
  }
  return {};
}

}  // namespace

// A chosen credential comes first, then the hint that none exist. The last branch sets an empty
// text so that an earlier summary does not stay under the field.
void render_credential_field(HostForm& form, shared::FormField* field, const hosts::Credential* chosen,
                             const std::string& user, const char* summary_id, const char* hint_key, bool none_exist) {
  if (chosen)
    field->set_description(logs_in_with(*chosen, user, form.store->data().keys_folder), summary_id);
  else if (none_exist)
    field->set_description(i18n::localize(hint_key), summary_id);
  else
    field->set_description({}, summary_id);
}

// Each field is inserted before v.group, so the order on screen is the order of these calls even
// when they run late. There are two user fields because a credential login keeps its own optional
// name apart from the usual one.
void build_auth_section(HostForm& form) {
  auto& v = form.view;
  // The control works with plain indexes, so the order of the labels must match the values of
  // FormAuth.
  v.auth_choice = new shared::SegmentedControl("host-auth-source",
                                               {{i18n::localize("host.auth.password")},
                                                {i18n::localize("host.auth.credential")},
                                                {i18n::localize("host.auth.no_password")}},
                                               static_cast<int>(form.auth), [&form](int i) { form.select_auth(i); });
  v.auth = v.grid->add_field_before(v.group, i18n::localize("host.dialog.auth"), v.auth_choice, 4);
  v.user = v.grid->add_field_before(v.group, i18n::localize("host.dialog.user"), form.username, 4);
  v.password =
      v.grid->add_field_before(v.group, i18n::localize("host.dialog.password"), form.password->secret_input(), 4);
  v.credential_user =
      v.grid->add_field_before(v.group, i18n::localize("host.dialog.user"), form.credential_username, 4);
  v.credential = v.grid->add_field_before(v.group, i18n::localize("host.dialog.credential"), form.credential, 4);
}

void render_auth_section(HostForm& form) {
  auto& v = form.view;
  const bool ssh = form.protocol == FormProtocol::Ssh;
  // The fields are built the first time SSH is chosen. After that, other protocols only hide them,
  // so what was typed stays.
  if (!v.auth) {
    if (!ssh) return;
    build_auth_section(form);
    form.view.fresh = true;
  }
  v.auth->setVisible(ssh);
  v.auth_choice->set_selected(static_cast<int>(form.auth));
  // For every other choice the empty text clears the note.
  v.auth->set_description(
      ssh && form.auth == FormAuth::NoPassword ? i18n::localize("host.dialog.no_password_note") : QString(),
      "host-no-password-note");
  // Logging in without a password still needs a user name, so only the credential choice hides
  // this field.
  v.user->setVisible(ssh && form.auth != FormAuth::Credential);
  v.password->setVisible(ssh && form.auth == FormAuth::Password);
  v.credential_user->setVisible(ssh && form.auth == FormAuth::Credential);
  v.credential->setVisible(ssh && form.auth == FormAuth::Credential);
  // The summary belongs to the credential field, so nothing is looked up while that is hidden.
  if (!ssh || form.auth != FormAuth::Credential) return;
  const auto* chosen = form.selected_credential();
  // Trimming makes a name of only blanks count as empty, and the summary then names the
  // credential's own user.
  render_credential_field(form, v.credential, chosen, hosts::trim_copy(form.credential_username->text().toStdString()),
                          "host-credential-summary", "host.dialog.no_credentials_hint", form.credentials.empty());
}

}  // namespace korvane::host
