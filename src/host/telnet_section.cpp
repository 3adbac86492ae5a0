// A telnet host's automatic login: a typed user and password or a password credential,
// and the prompts that mark the two questions.
#include <QVBoxLayout>

#include "host/host_form.h"
#include "i18n/i18n.h"
#include "shared/check.h"
#include "shared/form_grid.h"
#include "shared/search_select.h"
#include "shared/segmented_control.h"

namespace korvane::host {

// Makes the section's rows once and places each before v.group. The text inputs belong to the form
// already and are only placed here. Both callbacks hold the form by reference, so it must outlive
// these widgets.
void build_telnet_section(HostForm& form) {
  auto& v = form.view;
  v.telnet_auto_check = new shared::Checkbox("host-telnet-auto-login", i18n::localize("host.dialog.telnet_auto_login"));
  v.telnet_auto_check->on_toggle([&form](bool on) { form.set_telnet_auto_login(on); });
  v.telnet_auto = v.grid->add_field_before(v.group, {}, v.telnet_auto_check, 4);
  v.telnet_auth_choice = new shared::SegmentedControl(
      "host-telnet-auth", {{i18n::localize("host.telnet_auth.manual")}, {i18n::localize("host.auth.credential")}},
      form.telnet_auth, [&form](int i) { form.select_telnet_auth(i); });
  v.telnet_auth = v.grid->add_field_before(v.group, i18n::localize("host.dialog.auth"), v.telnet_auth_choice, 4);
  // A row each: the password's placeholder says what an empty field means, and half the
  // row would cut it.
  v.telnet_user = v.grid->add_field_before(v.group, i18n::localize("host.dialog.user"), form.telnet_user, 4);
  v.telnet_password = v.grid->add_field_before(v.group, i18n::localize("host.dialog.password"),
                                               form.telnet_password->secret_input(), 4);
  v.telnet_credential =
      v.grid->add_field_before(v.group, i18n::localize("host.dialog.credential"), form.telnet_credential, 4);
  auto* prompts = new shared::FormGrid(2);
  prompts->add_field(i18n::localize("host.dialog.telnet_user_prompt"), form.telnet_user_prompt, 1);
  prompts->add_field(i18n::localize("host.dialog.telnet_password_prompt"), form.telnet_pass_prompt, 1);
  v.telnet_prompts = v.grid->add_field_before(v.group, {}, prompts, 4);
  v.telnet_prompts->set_description(i18n::localize("host.dialog.telnet_prompt_note"));
}

// Brings the section in line with the form's state. The widgets are made the first time the
// protocol is Telnet and afterwards only shown or hidden, so typed text survives a switch to
// another protocol and back.
void render_telnet_section(HostForm& form) {
  auto& v = form.view;
  const bool telnet = form.protocol == FormProtocol::Telnet;
  const bool on = telnet && form.telnet_auto_login;
  if (!v.telnet_auto) {
    // Nothing was built yet, so there is nothing to hide.
    if (!telnet) return;
    build_telnet_section(form);
    form.view.fresh = true;
  }
  v.telnet_auto->setVisible(telnet);
  {
    // Without the blocker, setChecked would emit a toggle and call set_telnet_auto_login from
    // inside a render.
    const QSignalBlocker quiet(v.telnet_auto_check);
    v.telnet_auto_check->setChecked(form.telnet_auto_login);
  }
  v.telnet_auth->setVisible(on);
  v.telnet_auth_choice->set_selected(form.telnet_auth);
  // 0 and 1 are the segment positions given to the control above: manual, then credential. With
  // automatic login on and telnet_auth 1, user and password hide while credential and prompts
  // show; with it off, only the checkbox stays.
  v.telnet_user->setVisible(on && form.telnet_auth == 0);
  v.telnet_password->setVisible(on && form.telnet_auth == 0);
  v.telnet_credential->setVisible(on && form.telnet_auth == 1);
  v.telnet_prompts->setVisible(on);
  // The summary depends on the chosen credential, so it is drawn again on each render that shows
  // it.
  if (on && form.telnet_auth == 1)
    render_credential_field(form, v.telnet_credential, form.selected_password_credential(), {},
                            "host-telnet-credential-summary", "host.dialog.no_password_credentials_hint",
                            form.password_credentials.empty());
}

}  // namespace korvane::host
