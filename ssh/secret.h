#pragma once

// Names of saved secrets, the source the connection reads them through, and the
// per-tab cache of what the user typed.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/secure.h"

namespace korvane::ssh {

class ConnectionTask;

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
  std::string user;   // Password, Proxy
  std::string host;   // Password, Proxy
  std::uint16_t port = 0;
  std::string name;   // Passphrase, Credential, Totp, AiKey
  std::string owner;  // LoginRule
  std::string rule;   // LoginRule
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

// How the SSH library reads and remembers secrets.
class SecretSource {
 public:
  virtual ~SecretSource() = default;
  // Blocks while a credential store works: an entry, no entry, or the store's failure.
  virtual std::expected<std::optional<base::SecretString>, std::string> get(const SecretId& id) = 0;
  virtual void remember(const SecretId& id, const base::SecretString& text) = 0;
};

// What the user typed for the connections of one tab. Texts are wiped when they leave.
class TypedSecretCache {
 public:
  std::optional<base::SecretString> get(const SecretId& id) const;
  void put(const SecretId& id, const base::SecretString& text);
  std::size_t size() const;

 private:
  friend std::shared_ptr<TypedSecretCache> copy_typed_secrets(const TypedSecretCache& cache);
  mutable std::mutex mutex_;
  std::unordered_map<SecretId, base::SecretString, SecretIdHash> entries_;
};

std::shared_ptr<TypedSecretCache> copy_typed_secrets(const TypedSecretCache& cache);

// Answers from the tab's cache first, else from the saved secrets; remembers only
// into the cache.
class CacheFirstSource : public SecretSource {
 public:
  CacheFirstSource(std::shared_ptr<TypedSecretCache> cache, std::shared_ptr<SecretSource> saved)
      : cache_(std::move(cache)), saved_(std::move(saved)) {}
  std::expected<std::optional<base::SecretString>, std::string> get(const SecretId& id) override;
  void remember(const SecretId& id, const base::SecretString& text) override;

 private:
  std::shared_ptr<TypedSecretCache> cache_;
  std::shared_ptr<SecretSource> saved_;
};

// Reads a secret on a blocking worker: the text, or nothing when it is missing,
// empty or the read fails (also when the connection is cancelled meanwhile).
asio::awaitable<std::optional<base::SecretString>> load_saved_secret(ConnectionTask& task,
                                                                     std::shared_ptr<SecretSource> source,
                                                                     const SecretId& id);

}  // namespace korvane::ssh
