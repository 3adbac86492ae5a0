#pragma once

// A credential store in memory whose reads wait until the test lets them go, so a form
// can be confirmed while its saved secrets are still being read.

#include <condition_variable>
#include <mutex>

#include "keychain/credential_store.h"

namespace korvane::host::testing {

class LatchedStore : public keychain::MemoryCredentialStore {
 public:
  std::expected<std::optional<base::SecretString>, std::string> get(const keychain::SecretId& id) override {
    std::unique_lock lock(mutex_);
    open_.wait(lock, [this] { return released_; });
    lock.unlock();
    return MemoryCredentialStore::get(id);
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    open_.notify_all();
  }
  bool available() const override { return available_; }
  bool available_ = true;

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  bool released_ = false;
};

}  // namespace korvane::host::testing
