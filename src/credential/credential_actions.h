#pragma once

// The window's handlers of the credential actions: new, generate, edit and delete, and
// copying a key credential's public key.

#include <memory>

#include "host/store.h"

class QWidget;

namespace korvane::credential {

// Registers the handlers on `window`, where actions dispatched from its views arrive.
void install_credential_handlers(QWidget* window, std::shared_ptr<host::HostStore> store);

// What a delete says about the hosts that use the credential; none when no host does.
std::optional<QString> delete_effect_text(const hosts::HostData& data, const hosts::Credential& credential);

}  // namespace korvane::credential
