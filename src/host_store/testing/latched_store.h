#pragma once

// A credential store in memory whose reads wait until the test lets them go, so a form
// can be confirmed while its saved secrets are still being read.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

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
  bool available() const override {
    std::lock_guard lock(mutex_);
    return available_;
  }
  // As the keychain's set-up does: a store that turns available runs its waiting hooks.
  void when_available(std::function<void()> hook) override {
    {
      std::lock_guard lock(mutex_);
      if (!available_) {
        waiting_.push_back(std::move(hook));
        return;
      }
    }
    hook();
  }
  void set_available(bool available) {
    std::vector<std::function<void()>> hooks;
    {
      std::lock_guard lock(mutex_);
      available_ = available;
      if (available) hooks = std::exchange(waiting_, {});
    }
    for (auto& hook : hooks) hook();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable open_;
  bool released_ = false;
  bool available_ = true;
  std::vector<std::function<void()>> waiting_;
};

}  // namespace korvane::host::testing
