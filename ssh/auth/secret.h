#pragma once

// The per-tab cache of what the user typed.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/secure.h"
#include "keychain/secret_id.h"
#include "net/saved_secret.h"

namespace korvane::ssh {

// What the user typed for the connections of one tab. Texts are wiped when they leave.
class TypedSecretCache {
 public:
  std::optional<base::SecretString> get(const keychain::SecretId& id) const;
  void put(const keychain::SecretId& id, const base::SecretString& text);

 private:
  friend struct TypedSecretCount;  // the tests' count of entries (testing/)
  friend std::shared_ptr<TypedSecretCache> copy_typed_secrets(const TypedSecretCache& cache);
  mutable std::mutex mutex_;
  std::unordered_map<keychain::SecretId, base::SecretString, keychain::SecretIdHash> entries_;
};

std::shared_ptr<TypedSecretCache> copy_typed_secrets(const TypedSecretCache& cache);

// Answers from the tab's cache first, else from the saved secrets; remembers only
// into the cache.
class CacheFirstSource : public keychain::SecretSource {
 public:
  CacheFirstSource(std::shared_ptr<TypedSecretCache> cache, std::shared_ptr<keychain::SecretSource> saved)
      : cache_(std::move(cache)), saved_(std::move(saved)) {}
  std::expected<std::optional<base::SecretString>, std::string> get(const keychain::SecretId& id) override;
  void remember(const keychain::SecretId& id, const base::SecretString& text) override;

 private:
  std::shared_ptr<TypedSecretCache> cache_;
  std::shared_ptr<keychain::SecretSource> saved_;
};

// Saved secrets are read as net reads them.
using net::load_saved_secret;

}  // namespace korvane::ssh
