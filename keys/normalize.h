#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/secure.h"
#include "keys/openssh_format.h"
#include "keys/private_key.h"

namespace korvane::keys {

// TooCostly: the key's passphrase derivation asks for more work than any key tool writes.
enum class PastedKeyError : std::uint8_t { Empty, PublicKey, Unreadable, WrongPassphrase, TooCostly };

// The form the normalised text is in. Keys are given in OpenSSH form whenever that is
// possible without a passphrase; an encrypted PEM or PuTTY key keeps its own form until
// its passphrase is given.
enum class KeyTextFormat : std::uint8_t { OpenSsh, Pem, Putty };

struct NormalizedKey {
  base::SecretString text;
  std::optional<PublicKey> public_key;
  bool encrypted = false;
  KeyTextFormat format = KeyTextFormat::OpenSsh;
  // The key's own comment where it can be read without the passphrase.
  std::string comment;
};

// The key of private key text in any form that normalisation reads. An encrypted key
// without its passphrase gives NeedsPassphrase.
std::expected<PrivateKey, DecodeProblem> decode_private_key(std::string_view text, std::string_view passphrase = {});

// Reads pasted or loaded private key text (OpenSSH, PKCS#1, PKCS#8, encrypted PKCS#8,
// PuTTY v2 and v3). With a passphrase, encrypted keys are opened and given as OpenSSH
// text encrypted with that same passphrase.
std::expected<NormalizedKey, PastedKeyError> normalize_private_key(std::string_view text,
                                                                   std::string_view passphrase = {});

}  // namespace korvane::keys
