#pragma once

// What the host editor needs of the hosts store: its records, one update that ends with
// the store's effects (database writes and keychain jobs started, observers told), the
// keychain jobs of the editor's own secrets, and the shared secret store.

#include <functional>
#include <memory>

#include "hosts/data/host_data.h"
#include "hosts/secrets/secret_job.h"
#include "keychain/credential_store.h"

namespace korvane::host {

class HostEditorStore {
 public:
  virtual ~HostEditorStore() = default;
  virtual const hosts::HostData& data() const = 0;
  // Runs `change` on the hosts data, then the effects it queued.
  virtual void update(const std::function<void(hosts::HostData&)>& change) = 0;
  // A keychain write (with a value) or delete, run after the jobs queued before it.
  virtual void queue_secret_job(hosts::SecretJob job) = 0;
  virtual void flush_store_effects() = 0;
  virtual std::shared_ptr<keychain::CredentialStore> secret_store() const = 0;
  // The secret store's cached answer.
  bool keychain_available() const {
    auto store = secret_store();
    return store && store->available();
  }
};

class HostStore;

// The window's hosts store as the editor sees it.
std::shared_ptr<HostEditorStore> editor_store_of(std::shared_ptr<HostStore> store);

}  // namespace korvane::host
