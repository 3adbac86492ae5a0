#pragma once

#include <memory>

#include "ssh/credential_store.h"

namespace korvane::hosts {

// The program's secret store: temporary secrets (one connection's typed password) stay
// in memory; every other kind goes to the system credential store behind it.
class SecretStore : public ssh::CredentialStore {
 public:
  explicit SecretStore(std::shared_ptr<ssh::CredentialStore> system) : system_(std::move(system)) {}

  std::expected<std::optional<base::SecretString>, std::string> get(const ssh::SecretId& id) override;
  std::expected<void, std::string> store(const ssh::SecretId& id, const base::SecretString& text) override;
  std::expected<void, std::string> forget(const ssh::SecretId& id) override;
  bool available() const override { return system_->available(); }

 private:
  std::shared_ptr<ssh::CredentialStore> system_;
  ssh::MemoryCredentialStore temporary_;
};

std::shared_ptr<SecretStore> new_secret_store(std::shared_ptr<ssh::CredentialStore> system);

}  // namespace korvane::hosts
