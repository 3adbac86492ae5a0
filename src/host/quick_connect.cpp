#include "host/quick_connect.h"

#include "host/host_save.h"
#include "hosts/data/temporary_hosts.h"

namespace korvane::host {

HostForm* new_quick_connect_form(std::shared_ptr<HostEditorStore> store, HostFormStart start, QWidget* parent) {
  start.host.reset();
  start.open_connections = false;
  auto* form = new HostForm(std::move(store), std::move(start), parent);
  form->set_temporary();
  return form;
}

bool connect_quick_connect_form(HostForm& form, const std::function<void(hosts::Id)>& open_terminal) {
  HostFormValues values = form.values();
  auto read = read_host_save(values);
  if (!read) {
    show_form_message(form, read.error());
    return false;
  }
  std::optional<hosts::Id> id;
  form.store->update([&](hosts::HostData& d) { id = hosts::add_temporary_host(d, std::move(read->draft)); });
  if (!id) {
    show_form_message(form, {"host.dialog.save_refused", {}});
    return false;
  }
  // The typed password serves this connection only: it stays in memory under the
  // temporary host's own entry.
  const base::SecretString& typed =
      values.protocol == FormProtocol::Telnet ? values.telnet_password.text : values.password.text;
  const bool uses_it = values.protocol == FormProtocol::Telnet
                           ? values.telnet_auto_login && values.telnet_auth == 0
                           : values.protocol == FormProtocol::Ssh && values.auth == FormAuth::Password;
  if (uses_it && !typed.empty())
    if (auto secrets = form.store->secret_store())
      (void)secrets->store(keychain::SecretId::temporary(static_cast<std::uint64_t>(*id)), typed);
  form.clear_secret_inputs();
  if (open_terminal) open_terminal(*id);
  return true;
}

}  // namespace korvane::host
