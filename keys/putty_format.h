#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "keys/openssh_format.h"

namespace korvane::keys {

// PuTTY key files of versions 2 and 3 (v3 with Argon2 key derivation).
bool is_putty_key(std::string_view text);
struct PuttyHeader {
  PublicKey public_key;
  bool encrypted = false;
  std::string comment;
};
std::optional<PuttyHeader> read_putty_header(std::string_view text);
std::expected<PrivateKey, DecodeProblem> decode_putty_key(std::string_view text, std::string_view passphrase = {});

}  // namespace korvane::keys
