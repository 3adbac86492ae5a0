#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/secure.h"
#include "keys/private_key.h"

namespace korvane::keys {

// The OpenSSH private key text: PEM armour, base64 lines of 70 characters, LF ends.
// An empty passphrase writes it unencrypted; otherwise aes256-ctr with a key and IV
// from bcrypt_pbkdf (new 16-byte salt, 16 rounds).
std::expected<base::SecretString, KeyError> encode_private_key(const PrivateKey& key, std::string_view comment,
                                                               std::string_view passphrase);

// What the container's clear part tells: the public key and whether the rest is encrypted.
struct OpenSshHeader {
  PublicKey public_key;
  bool encrypted = false;
};
std::optional<OpenSshHeader> read_openssh_header(std::string_view text);

// TooCostly: the file asks for more key derivation than any key tool writes, and it is
// refused before deriving.
enum class DecodeProblem : std::uint8_t { Unreadable, NeedsPassphrase, WrongPassphrase, TooCostly };

// ssh-keygen writes 16 bcrypt rounds unless told otherwise (-a), and hardening guides ask
// for 100 or a few hundred. At about 7 ms a round, 1,000 rounds already hold every use of
// the key for 7 s; a file that asks for more is not one anybody uses.
inline constexpr std::uint32_t kMaxBcryptRounds = 1000;

// Reads an OpenSSH private key; an encrypted one needs its passphrase.
std::expected<PrivateKey, DecodeProblem> decode_openssh_private_key(std::string_view text,
                                                                    std::string_view passphrase = {});

}  // namespace korvane::keys
