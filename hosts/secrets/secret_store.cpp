#include "hosts/secrets/secret_store.h"

namespace korvane::hosts {
namespace {
bool in_memory(const ssh::SecretId& id) { return id.kind == ssh::SecretId::Kind::Temporary; }
}  // namespace

std::expected<std::optional<base::SecretString>, std::string> SecretStore::get(const ssh::SecretId& id) {
  return in_memory(id) ? temporary_.get(id) : system_->get(id);
}

std::expected<void, std::string> SecretStore::store(const ssh::SecretId& id, const base::SecretString& text) {
  return in_memory(id) ? temporary_.store(id, text) : system_->store(id, text);
}

std::expected<void, std::string> SecretStore::forget(const ssh::SecretId& id) {
  return in_memory(id) ? temporary_.forget(id) : system_->forget(id);
}

std::shared_ptr<SecretStore> new_secret_store(std::shared_ptr<ssh::CredentialStore> system) {
  return std::make_shared<SecretStore>(std::move(system));
}

}  // namespace korvane::hosts
