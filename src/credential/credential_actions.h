#pragma once

// The window's handlers of the credential actions: new, generate, edit and delete, and
// copying a key credential's public key, for a server's authorized_keys file.

#include <QString>
#include <memory>
#include <optional>

#include "host_store/store.h"

class QWidget;

namespace korvane::credential {

// Registers the handlers on `window`, where actions dispatched from its views arrive.
void install_credential_handlers(QWidget* window, std::shared_ptr<host::HostStore> store);

// What a delete says about the hosts that use the credential; none when no host does.
std::optional<QString> delete_effect_text(const hosts::HostData& data, const hosts::Credential& credential);

// Reads the public key of the credential's key file in the background, then puts it on
// the clipboard and says so in `window`, or says it could not be read. A credential
// without a key path, or one the store does not hold, does nothing.
void copy_credential_public_key(QWidget* window, const std::shared_ptr<host::HostStore>& store, hosts::Id id);

}  // namespace korvane::credential
