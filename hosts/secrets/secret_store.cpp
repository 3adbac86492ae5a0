/*
 * Sends each call about a secret to one of two stores by the id's kind alone, so that a lookup or
 * a delete goes to the same store the write went to.
 */
#include "hosts/secrets/secret_store.h"

namespace korvane::hosts {
namespace {
bool in_memory(const keychain::SecretId& id) {
  return id.kind == keychain::SecretId::Kind::Temporary;
}
}  // namespace

std::expected<std::optional<base::SecretString>, std::string> SecretStore::get(const keychain::SecretId& id) {
  return in_memory(id) ? temporary_.get(id) : system_->get(id);
}

std::expected<void, std::string> SecretStore::store(const keychain::SecretId& id, const base::SecretString& text) {
  return in_memory(id) ? temporary_.store(id, text) : system_->store(id, text);
}

std::expected<void, std::string> SecretStore::forget(const keychain::SecretId& id) {
  return in_memory(id) ? temporary_.forget(id) : system_->forget(id);
}

// A temporary id answers false before the system store is asked, since its secret sits in this
// process's memory.
bool SecretStore::would_prompt(keychain::KeychainOperation operation, const keychain::SecretId& id) const {
  return !in_memory(id) && system_->would_prompt(operation, id);
}

std::shared_ptr<SecretStore> new_secret_store(std::shared_ptr<keychain::CredentialStore> system) {
  return std::make_shared<SecretStore>(std::move(system));
}

}  // namespace korvane::hosts
