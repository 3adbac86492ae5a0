#pragma once

// Test inputs in PuTTY's key format, for the key readers and the logins that use them.

#include <string>

#include "hosts/keys/private_key.h"

namespace korvane::hosts::keys::testing {

// Writes a PuTTY key file (version 2 or 3; Ed25519 or RSA) from a key as that format
// lays it out; an empty passphrase writes it unencrypted. Version 3 derives with
// Argon2id, 1024 KiB and 2 passes.
std::string putty_file(const PrivateKey& key, int version, const std::string& passphrase,
                       const std::string& comment);

}  // namespace korvane::hosts::keys::testing
