/*
 * Keeps typed secrets in a map behind a mutex and lets a source consult that map before the saved
 * secrets.
 */
#include "ssh/auth/secret.h"

#include <fmt/format.h>

#include <functional>

namespace korvane::ssh {

std::optional<base::SecretString> TypedSecretCache::get(const keychain::SecretId& id) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  // Built while the lock is held, because a put from another thread could replace the entry's
  // text.
  return base::SecretString(it->second.view());
}

void TypedSecretCache::put(const keychain::SecretId& id, const base::SecretString& text) {
  std::lock_guard lock(mutex_);
  auto [it, inserted] = entries_.try_emplace(id, text.view());
  if (!inserted) it->second = base::SecretString(text.view());  // the move wipes the old text
}

std::shared_ptr<TypedSecretCache> copy_typed_secrets(const TypedSecretCache& cache) {
  auto copy = std::make_shared<TypedSecretCache>();
  // Only the source needs locking, as nobody else can see the copy yet.
  std::lock_guard lock(cache.mutex_);
  copy->entries_ = cache.entries_;
  return copy;
}

std::expected<std::optional<base::SecretString>, std::string> CacheFirstSource::get(const keychain::SecretId& id) {
  // A typed empty text still counts as an answer: the optional is tested, not its contents.
  if (auto typed = cache_->get(id)) return typed;
  if (!saved_) return std::optional<base::SecretString>{};
  return saved_->get(id);
}

void CacheFirstSource::remember(const keychain::SecretId& id, const base::SecretString& text) {
  cache_->put(id, text);
}

}  // namespace korvane::ssh
