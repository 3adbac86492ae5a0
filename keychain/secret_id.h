#pragma once

// Names of saved secrets and the source that code reads them through.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "base/secure.h"

namespace korvane::keychain {

struct SecretId {
  enum class Kind : std::uint16_t {
    Password = 0,
    Passphrase = 1,
    Credential = 2,
    Proxy = 3,
    Totp = 4,
    LoginRule = 5,
    AiKey = 6,
    Temporary = 7,
    SyncKeyring = 8,
    SyncLogin = 9,
  };
  Kind kind = Kind::Password;
  std::string user;  // Password, Proxy
  std::string host;  // Password, Proxy
  std::uint16_t port = 0;
  std::string name;          // Passphrase, Credential, Totp, AiKey
  std::string owner;         // LoginRule
  std::string rule;          // LoginRule
  std::uint64_t number = 0;  // Temporary

  static SecretId password(std::string user, std::string host, std::uint16_t port);
  static SecretId proxy(std::string user, std::string host, std::uint16_t port);
  static SecretId passphrase(std::string key_path);
  static SecretId credential(std::string id);
  static SecretId totp(std::string id);
  static SecretId login_rule(std::string owner, std::string rule);
  static SecretId ai_key(std::string id);
  static SecretId temporary(std::uint64_t number);
  static SecretId sync_keyring();
  static SecretId sync_login();

  bool operator==(const SecretId& other) const;
};

struct SecretIdHash {
  std::size_t operator()(const SecretId& id) const;
};

// The credential-store entry name of a secret. Each text field is escaped ("%" as
// "%25", "@" as "%40", ":" as "%3A") so that no two ids share a name.
std::string format_secret_entry(const SecretId& id);

// How the libraries read and remember secrets.
class SecretSource {
 public:
  virtual ~SecretSource() = default;
  // Blocks while a credential store works: an entry, no entry, or the store's failure.
  virtual std::expected<std::optional<base::SecretString>, std::string> get(const SecretId& id) = 0;
  virtual void remember(const SecretId& id, const base::SecretString& text) = 0;
};

}  // namespace korvane::keychain
