#pragma once

// The program's secret store: one interface over the system keychain (Secret
// Service) and an in-memory store for tests.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/secure.h"
#include "keychain/keychain_error.h"
#include "keychain/secret_id.h"

namespace korvane::keychain {

class CredentialStore : public SecretSource {
 public:
  // Stores or replaces the secret; a failure comes back as the store's text.
  virtual std::expected<void, std::string> store(const SecretId& id, const base::SecretString& text) = 0;
  virtual std::expected<void, std::string> forget(const SecretId& id) = 0;
  virtual bool available() const = 0;
  // Runs `hook` once, when the store is available: at once on this thread when it is now,
  // else on the thread that finds it so, and never when it will not be. It should only
  // post to the thread that waits.
  virtual void when_available(std::function<void()> hook) {
    if (available()) hook();
  }
  // Whether secrets can be read now without asking the user to unlock the store for each
  // one. A caller that reads many secrets at once checks this first.
  virtual bool prepare_read() const { return available(); }
  // Reads as `get` does, but never asks the user to unlock the store: a secret behind a
  // locked keyring fails. For a look that must not raise a prompt of its own.
  virtual std::expected<std::optional<base::SecretString>, std::string> get_without_prompt(const SecretId& id) {
    return get(id);
  }
  // Ends the calls that the thread `caller` waits on in the store now (a prompt nobody
  // answers, a service that hangs): each returns at once, failed unless its answer had
  // come. Calls made on other threads go on.
  virtual void cancel_calls_of(std::thread::id caller) { (void)caller; }
  // Whether `operation` on `id` would ask the user now (a locked keyring to unlock, a new
  // keyring's password). The look itself asks nothing. A call that would ask is given the
  // time a person needs to answer, not a machine's time limit. False when the look fails.
  virtual bool would_prompt(KeychainOperation operation, const SecretId& id) const {
    (void)operation;
    (void)id;
    return false;
  }

  void remember(const SecretId& id, const base::SecretString& text) override { (void)store(id, text); }
};

class MemoryCredentialStore : public CredentialStore {
 public:
  std::expected<std::optional<base::SecretString>, std::string> get(const SecretId& id) override;
  std::expected<void, std::string> store(const SecretId& id, const base::SecretString& text) override;
  std::expected<void, std::string> forget(const SecretId& id) override;
  bool available() const override { return true; }

 private:
  friend struct MemoryStoreReads;  // the tests' count of reads (testing/)
  mutable std::mutex mutex_;
  std::map<std::string, base::SecretString> entries_;
  int reads_ = 0;
};

// Files every secret in the Secret Service under the service "korvane" and the
// entry name of format_secret_entry.
std::shared_ptr<CredentialStore> new_secret_service_store();

}  // namespace korvane::keychain
