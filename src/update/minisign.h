#pragma once

// Minisign signatures over Ed25519 (libsodium). Only the prehashed mode is trusted: the
// signature covers the BLAKE2b-512 hash of the data ("ED"); a legacy signature over the
// data itself ("Ed") never verifies. The key id must match, and the global signature binds
// the trusted comment to the signature.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::update {

struct MinisignKey {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, 32> key{};
};

struct MinisignSignature {
  std::array<unsigned char, 2> algorithm{};
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;
  std::array<unsigned char, 64> global_signature{};
};

// The base64 line of a public key (56 characters: "Ed", the key id, the key), trimmed of
// white space around it.
std::optional<MinisignKey> decode_minisign_key(std::string_view text);

// The four-line text form: untrusted comment, signature, "trusted comment: ...", global
// signature. Line ends may be "\n" or "\r\n".
std::optional<MinisignSignature> decode_minisign_signature(std::string_view text);

// True when `signature` is a prehashed signature of `data` by `key`, with its trusted
// comment signed too.
bool minisign_verifies(const MinisignSignature& signature, std::span<const unsigned char> data, const MinisignKey& key);

// The first key of `keys` that verifies, if any.
std::optional<std::size_t> first_verifying_key(const MinisignSignature& signature, std::span<const unsigned char> data,
                                               std::span<const MinisignKey> keys);

}  // namespace korvane::update
