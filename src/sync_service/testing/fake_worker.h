#pragma once

// A sync worker for the service's own tests: it opens stores through the context's real
// opener (a folder), answers its steps as the test sets them, can hold a step until the
// test lets it go, and keeps each round until the test finishes it.

#include <deque>
#include <mutex>
#include <semaphore>

#include "sync/folder_store.h"
#include "sync_service/worker_seam.h"

namespace korvane::sync_service::testing {

class FakeWorker final : public SyncWorker {
 public:
  WorkerResult<std::shared_ptr<sync::SyncStore>> sync_worker_open(const SyncWorkerConfig& config,
                                                                  const SyncLocation& location,
                                                                  const base::SecretString* login,
                                                                  keychain::CredentialStore&) const override {
    {
      std::lock_guard lock(mutex_);
      ++opens;
      if (login) logins.emplace_back(login->view());
    }
    // A remote location is a folder here too, when the test gives one.
    if (remote_root && !std::holds_alternative<sync::location::Folder>(location))
      return std::make_shared<sync::FolderStore>(*remote_root);
    auto store = config.open_store(location, login);
    if (!store) return std::unexpected(store_error(store.error()));
    return *store;
  }
  WorkerResult<bool> check_vault(sync::SyncStore&) const override {
    wait_if_held();
    std::lock_guard lock(mutex_);
    return vault;
  }
  WorkerResult<void> sync_worker_setup(sync::SyncStore&, keychain::CredentialStore& secrets,
                                       const base::SecretString& password, const sync::KdfParams&) const override {
    wait_if_held();
    passwords_seen(password);
    (void)secrets.store(keychain::SecretId::sync_keyring(), base::SecretString("ring"));
    return {};
  }
  WorkerResult<void> sync_worker_unlock(sync::SyncStore&, keychain::CredentialStore& secrets,
                                        const base::SecretString& password) const override {
    wait_if_held();
    passwords_seen(password);
    if (password.view() != right_password)
      return std::unexpected(store_error(sync::SyncFormatError::plain(sync::SyncErrorCase::wrong_password)));
    (void)secrets.store(keychain::SecretId::sync_keyring(), base::SecretString("ring"));
    return {};
  }
  WorkerResult<void> sync_worker_change_password(sync::SyncStore&, keychain::CredentialStore&,
                                                 const base::SecretString& password,
                                                 const sync::KdfParams&) const override {
    wait_if_held();
    passwords_seen(password);
    return {};
  }
  WorkerResult<std::string> sync_worker_setup_code(sync::SyncStore&, keychain::CredentialStore&,
                                                   const SyncLocation&) const override {
    std::lock_guard lock(mutex_);
    return setup_code;
  }
  WorkerResult<void> check_sync_store(sync::SyncStore&, const std::string& probe_name) const override {
    std::lock_guard lock(mutex_);
    probes.push_back(probe_name);
    return {};
  }
  WorkerResult<CheckedLocation> read_setup_code(const std::string&, const base::SecretString& password) const override {
    std::lock_guard lock(mutex_);
    if (password.view() != code_password)
      return std::unexpected(store_error(sync::SyncFormatError::plain(sync::SyncErrorCase::setup_code_wrong_password)));
    return CheckedLocation{code_location, base::SecretString("code-login")};
  }
  void sync_round_task(RoundStart start, std::function<void(RoundReport)> done) override {
    rounds.push_back(std::move(start));
    waiting.push_back(std::move(done));
  }

  // Ends the oldest running round with `report`.
  void finish_round(RoundReport report) {
    auto done = std::move(waiting.front());
    waiting.pop_front();
    done(std::move(report));
  }
  bool round_running() const { return !waiting.empty(); }

  void hold() { held_ = true; }
  void release() {
    held_ = false;
    gate_.release();
  }

  // Set by the test before the step runs.
  mutable std::mutex mutex_;
  WorkerResult<bool> vault = false;
  std::optional<std::string> remote_root;
  std::string right_password = "right password";
  std::string code_password = "code password";
  SyncLocation code_location = sync::location::Folder{"/nowhere"};
  WorkerResult<std::string> setup_code = std::string("korvane-sync:code");

  // What the steps saw.
  mutable int opens = 0;
  mutable std::vector<std::string> logins;
  mutable std::vector<std::string> passwords;
  mutable std::vector<std::string> probes;
  std::vector<RoundStart> rounds;
  std::deque<std::function<void(RoundReport)>> waiting;

 private:
  void wait_if_held() const {
    if (held_) gate_.acquire();
  }
  void passwords_seen(const base::SecretString& password) const {
    std::lock_guard lock(mutex_);
    passwords.emplace_back(password.view());
  }
  std::atomic<bool> held_{false};
  mutable std::binary_semaphore gate_{0};
};

}  // namespace korvane::sync_service::testing
