/*
 * Puts an in-memory store in front of the system credential store behind one interface, so that
 * callers hold a single object and the id decides where a secret lives, while questions of
 * availability and cancelling concern the system store alone.
 */
#pragma once

#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "keychain/credential_store.h"
#include "keychain/keychain_error.h"

namespace korvane::hosts {

// The program's secret store: temporary secrets (one connection's typed password) stay
// in memory; every other kind goes to the system credential store behind it.
class SecretStore : public keychain::CredentialStore {
 public:
  explicit SecretStore(std::shared_ptr<keychain::CredentialStore> system) : system_(std::move(system)) {}

  std::expected<std::optional<base::SecretString>, std::string> get(const keychain::SecretId& id) override;
  std::expected<void, std::string> store(const keychain::SecretId& id, const base::SecretString& text) override;
  std::expected<void, std::string> forget(const keychain::SecretId& id) override;
  // Speaks for the system store only: a temporary secret can be stored and read whatever this
  // returns.
  bool available() const override { return system_->available(); }
  void when_available(std::function<void()> hook) override { system_->when_available(std::move(hook)); }
  bool prepare_read() const override { return system_->prepare_read(); }
  void cancel_calls_of(std::thread::id caller) override { system_->cancel_calls_of(caller); }
  bool would_prompt(keychain::KeychainOperation operation, const keychain::SecretId& id) const override;

 private:
  // Must not be null, since the forwarding calls use it unchecked.
  std::shared_ptr<keychain::CredentialStore> system_;
  // Held by value, so its secrets end with this object.
  keychain::MemoryCredentialStore temporary_;
};

std::shared_ptr<SecretStore> new_secret_store(std::shared_ptr<keychain::CredentialStore> system);

}  // namespace korvane::hosts
