#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "keys/ssh_wire.h"

namespace korvane::keys {

enum class KeyType : std::uint8_t { Ed25519, Rsa, EcdsaP256, EcdsaP384, EcdsaP521 };

struct KeyError {
  std::string message;
};

// A public key in SSH form: the algorithm name and the wire blob.
struct PublicKey {
  std::string type_name;
  std::string blob;
  bool operator==(const PublicKey&) const = default;
};

struct PkeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

// A private key held by OpenSSL, with its comment and the check number of its file.
class PrivateKey {
 public:
  static std::expected<PrivateKey, KeyError> from_pkey(PkeyPtr pkey);
  KeyType type() const { return type_; }
  EVP_PKEY* pkey() const { return pkey_.get(); }
  const std::string& comment() const { return comment_; }
  void set_comment(std::string comment) { comment_ = std::move(comment); }
  std::uint32_t check() const { return check_; }
  void set_check(std::uint32_t check) { check_ = check; }

 private:
  PrivateKey(PkeyPtr pkey, KeyType type) : pkey_(std::move(pkey)), type_(type) {}
  PkeyPtr pkey_;
  KeyType type_;
  std::string comment_;
  std::uint32_t check_ = 0;
};

std::string_view key_type_name(KeyType type);
std::optional<KeyType> key_type_from_name(std::string_view name);
// "nistp256" for the P-256 types, and so on.
std::string_view curve_name(KeyType type);

PublicKey public_key_of(const PrivateKey& key);
// The private fields of the key in the order the OpenSSH and PuTTY formats write them
// after the type name (OpenSSH private section layout).
std::expected<SecretBytes, KeyError> openssh_private_fields(const PrivateKey& key);
// Builds a key from the OpenSSH private section fields that follow the type name.
std::expected<PrivateKey, KeyError> key_from_openssh_fields(KeyType type, WireReader& fields);
// Builds a key from its pieces; RSA computes its CRT exponents.
std::expected<PrivateKey, KeyError> rsa_key(std::string_view n, std::string_view e, std::string_view d,
                                            std::string_view p, std::string_view q);
std::expected<PrivateKey, KeyError> ed25519_key(std::string_view seed);
std::expected<PrivateKey, KeyError> ecdsa_key(KeyType type, std::string_view priv, std::string_view point);

// One OpenSSH public key line; the comment is trimmed and left out when empty.
std::string public_key_line(const PublicKey& key, std::string_view comment);
std::string public_key_line(const PrivateKey& key, std::string_view comment);
// "type base64 [comment]" to a public key, when the blob's own type matches.
std::optional<PublicKey> parse_public_key_line(std::string_view line);

// A fresh key: Ed25519 from 32 random bytes, or RSA with a 4096-bit modulus and e 65537.
enum class KeyAlgorithm : std::uint8_t { Ed25519, Rsa };
std::expected<PrivateKey, KeyError> generate_private_key(KeyAlgorithm algorithm);

}  // namespace korvane::keys
