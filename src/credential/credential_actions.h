#pragma once

// Copying a key credential's public key, for a server's authorized_keys file.

#include <memory>

#include "host/store.h"

class QWidget;

namespace korvane::credential {

// Reads the public key of the credential's key file in the background, then puts it on
// the clipboard and says so in `window`, or says it could not be read. A credential
// without a key path, or one the store does not hold, does nothing.
void copy_credential_public_key(QWidget* window, const std::shared_ptr<host::HostStore>& store, hosts::Id id);

}  // namespace korvane::credential
