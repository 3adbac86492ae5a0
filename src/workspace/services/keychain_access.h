#pragma once

// The system keychain as the hosts data sees it. Reaching the Secret Service can take long
// (a keyring daemon that is started on demand, a locked session bus), so it is set up once
// on its own thread ("korvane-keychain") and the window never waits for it. Until the
// set-up ends the store answers "not yet available"; a desktop without any keyring gets
// the unavailable store (nothing read, writes refused) and one notice.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "keychain/credential_store.h"
#include "keychain/keychain_error.h"
#include "workspace/services/keychain_patience.h"

namespace korvane::workspace {

// The error text while the set-up runs. Without any keyring a write fails as the
// keychain's "no store" (keychain::failure_text).
class KeychainAccess : public keychain::CredentialStore {
 public:
  // `probe` runs once on the set-up thread: the store when the keychain answers, else null.
  // `on_settled` runs on that thread too, with whether a keychain was found.
  using Probe = std::function<std::shared_ptr<keychain::CredentialStore>()>;
  // Each call, on any thread, is given up after `patience`, or `prompt_patience` when the
  // keychain will ask the user: it is cancelled and fails as a keychain that did not answer
  // (a write or deletion that was done all the same counts).
  static std::shared_ptr<KeychainAccess> start(Probe probe, std::function<void(bool found)> on_settled,
                                               std::chrono::milliseconds wait = std::chrono::seconds(3),
                                               std::chrono::milliseconds patience = kKeychainPatience,
                                               std::chrono::milliseconds prompt_patience = kKeychainPromptPatience);

  // A caller off the UI thread waits up to `wait` for the set-up before it gets "not yet".
  std::expected<std::optional<base::SecretString>, std::string> get(const keychain::SecretId& id) override;
  std::expected<void, std::string> store(const keychain::SecretId& id, const base::SecretString& text) override;
  std::expected<void, std::string> forget(const keychain::SecretId& id) override;
  bool available() const override;
  // Once the set-up has found a keychain; a hook given before runs on the set-up thread.
  void when_available(std::function<void()> hook) override;
  bool prepare_read() const override;
  void cancel_calls_of(std::thread::id caller) override;
  // Asked within the keychain's patience.
  bool would_prompt(keychain::KeychainOperation operation, const keychain::SecretId& id) const override;

 private:
  friend struct KeychainAccessWatch;  // the tests' wait for the set-up (testing/)
  KeychainAccess(std::chrono::milliseconds wait, std::chrono::milliseconds patience,
                 std::chrono::milliseconds prompt_patience)
      : wait_(wait), patience_(patience), prompt_patience_(prompt_patience) {}
  void settle(std::shared_ptr<keychain::CredentialStore> store);
  // The store once set up (null when there is none); none while the set-up runs.
  std::optional<std::shared_ptr<keychain::CredentialStore>> wait_for_store() const;
  // The patience of `operation` on `id` in `store`: a person's when it will prompt; none
  // when the keychain did not answer the question.
  std::optional<std::chrono::milliseconds> patience_of(keychain::CredentialStore& store,
                                                       keychain::KeychainOperation operation,
                                                       const keychain::SecretId& id) const;

  std::chrono::milliseconds wait_;
  std::chrono::milliseconds patience_;
  std::chrono::milliseconds prompt_patience_;
  mutable std::mutex mutex_;
  mutable std::condition_variable ready_;
  bool settled_ = false;
  std::shared_ptr<keychain::CredentialStore> store_;
  std::vector<std::function<void()>> when_available_;  // until the set-up ends
};

// The hosts data's secret store over the Secret Service, set up in the background; when no
// keyring is found, `on_missing` runs on the UI thread, and `on_settled` runs there once it
// is known either way.
std::shared_ptr<KeychainAccess> open_secret_store(std::function<void()> on_missing,
                                                  std::function<void()> on_settled = {});

}  // namespace korvane::workspace
