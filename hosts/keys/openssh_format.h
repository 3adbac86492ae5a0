#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/secure.h"
#include "hosts/keys/private_key.h"

namespace korvane::hosts::keys {

// The OpenSSH private key text: PEM armour, base64 lines of 70 characters, LF ends.
// An empty passphrase writes it unencrypted; otherwise aes256-ctr with a key and IV
// from bcrypt_pbkdf (new 16-byte salt, 16 rounds).
std::expected<base::SecretString, KeyError> encode_private_key(const PrivateKey& key,
                                                               std::string_view comment,
                                                               std::string_view passphrase);

// What the container's clear part tells: the public key and whether the rest is encrypted.
struct OpenSshHeader {
  PublicKey public_key;
  bool encrypted = false;
};
std::optional<OpenSshHeader> read_openssh_header(std::string_view text);

enum class DecodeProblem : std::uint8_t { Unreadable, NeedsPassphrase, WrongPassphrase };

// Reads an OpenSSH private key; an encrypted one needs its passphrase.
std::expected<PrivateKey, DecodeProblem> decode_openssh_private_key(std::string_view text,
                                                                    std::string_view passphrase = {});

}  // namespace korvane::hosts::keys
