#pragma once

// Key texts for the tests of the key readers and of the logins that use them.

#include <cstdint>
#include <string>
#include <string_view>

#include "keys/private_key.h"

namespace korvane::keys::testing {

// Writes a PuTTY key file (version 2 or 3; Ed25519 or RSA) from a key as that format
// lays it out; an empty passphrase writes it unencrypted. Version 3 derives with
// Argon2id, 1024 KiB and 2 passes.
std::string putty_file(const PrivateKey& key, int version, const std::string& passphrase, const std::string& comment);

// An encrypted OpenSSH key text whose bcrypt round count says `rounds` instead (the key
// no longer decrypts; the file only asks for that much work).
std::string with_bcrypt_rounds(std::string_view openssh_text, std::uint32_t rounds);

}  // namespace korvane::keys::testing
