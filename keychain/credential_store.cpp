/*
 * Keeps secrets in a mutex-guarded map keyed by format_secret_entry, so an id finds whatever was
 * stored under the same entry name.
 */
#include "keychain/credential_store.h"

namespace korvane::keychain {

std::expected<std::optional<base::SecretString>, std::string> MemoryCredentialStore::get(const SecretId& id) {
  std::lock_guard lock(mutex_);
  // Counted before the lookup, so a read that finds nothing counts too.
  ++reads_;
  auto it = entries_.find(format_secret_entry(id));
  if (it == entries_.end()) return std::optional<base::SecretString>{};
  return base::SecretString(it->second.view());
}

std::expected<void, std::string> MemoryCredentialStore::store(const SecretId& id, const base::SecretString& text) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(format_secret_entry(id), base::SecretString(text.view()));
  return {};
}

std::expected<void, std::string> MemoryCredentialStore::forget(const SecretId& id) {
  std::lock_guard lock(mutex_);
  // Erasing an absent key is no error.
  entries_.erase(format_secret_entry(id));
  return {};
}

}  // namespace korvane::keychain
