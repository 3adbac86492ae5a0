/*
 * Stands in for the blocking steps and the rounds of a sync worker. The test sets the answers
 * first, the steps read them and record what they were given, and the test then inspects the
 * records. Steps that write records do so under `mutex_`, while the hold gate is a separate
 * semaphore, so a held step blocks no other. Rounds take another path: a start is stored with its
 * callback, and nothing is reported until the test calls finish_round.
 */
#pragma once

// A sync worker for the service's own tests, its steps lambdas over this fake's state: it
// opens stores through the context's real opener (a folder), answers its steps as the test
// sets them, can hold a step until the test lets it go, and keeps each round until the
// test finishes it.

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "sync/folder_store.h"
#include "sync_service/worker_seam.h"

namespace korvane::sync_service::testing {

// Must be owned by a std::shared_ptr before sync_worker() is called, since shared_from_this()
// throws std::bad_weak_ptr otherwise.
class FakeWorker final : public std::enable_shared_from_this<FakeWorker> {
 public:
  // The worker the service runs: its steps answer from this fake, which they keep alive.
  SyncWorker sync_worker() {
    SyncWorker worker;
    worker.sync_worker_open = [self = shared_from_this()](
                                  const SyncWorkerConfig& config, const SyncLocation& location,
                                  const base::SecretString* login,
                                  keychain::CredentialStore&) -> WorkerResult<std::shared_ptr<sync::SyncStore>> {
      {
        // Counts the attempt before the store is opened, so a failed open counts too. A null login
        // adds no entry, so `logins` can be shorter than `opens`. The lock ends with this block
        // and isn't held while the opener runs.
        std::lock_guard lock(self->mutex_);
        ++self->opens;
        if (login) self->logins.emplace_back(login->view());
      }
      // A remote location is a folder here too, when the test gives one.
      if (self->remote_root && !std::holds_alternative<sync::location::Folder>(location))
        return std::make_shared<sync::FolderStore>(*self->remote_root);
      // Reached for a folder, or for a remote location while `remote_root` is unset. The opener's
      // format error is wrapped as a SyncError, the type that the steps return.
      auto store = config.open_store(location, login);
      if (!store) return std::unexpected(store_error(store.error()));
      return *store;
    };
    worker.check_vault = [self = shared_from_this()](sync::SyncStore&) {
      // Waits before locking: a step held with `mutex_` taken would also stop the steps that never
      // wait, such as opening a store.
      self->wait_if_held();
      std::lock_guard lock(self->mutex_);
      return self->vault;
    };
    worker.sync_worker_setup = [self = shared_from_this()](sync::SyncStore&, keychain::CredentialStore& secrets,
                                                           const base::SecretString& password,
                                                           const sync::KdfParams&) -> WorkerResult<void> {
      self->wait_if_held();
      // Recorded only after the gate, so a held setup shows no password until it is released.
      self->passwords_seen(password);
      (void)secrets.store(keychain::SecretId::sync_keyring(), base::SecretString("ring"));
      return {};
    };
    worker.sync_worker_unlock = [self = shared_from_this()](sync::SyncStore&, keychain::CredentialStore& secrets,
                                                            const base::SecretString& password) -> WorkerResult<void> {
      self->wait_if_held();
      self->passwords_seen(password);
      // The attempt is already recorded here, so a wrong password still appears in `passwords`. It
      // returns before the keyring entry is written, leaving the credential store as it was.
      if (password.view() != self->right_password)
        return std::unexpected(store_error(sync::SyncFormatError::plain(sync::SyncErrorCase::wrong_password)));
      (void)secrets.store(keychain::SecretId::sync_keyring(), base::SecretString("ring"));
      return {};
    };
    worker.sync_worker_change_password = [self = shared_from_this()](sync::SyncStore&, keychain::CredentialStore&,
                                                                     const base::SecretString& password,
                                                                     const sync::KdfParams&) -> WorkerResult<void> {
      self->wait_if_held();
      // Accepts any password and writes no keyring entry; `right_password` stays as the test set
      // it, so a later unlock still expects that one.
      self->passwords_seen(password);
      return {};
    };
    worker.sync_worker_setup_code = [self = shared_from_this()](sync::SyncStore&, keychain::CredentialStore&,
                                                                const SyncLocation&) {
      std::lock_guard lock(self->mutex_);
      return self->setup_code;
    };
    worker.check_sync_store = [self = shared_from_this()](sync::SyncStore&,
                                                          const std::string& probe_name) -> WorkerResult<void> {
      std::lock_guard lock(self->mutex_);
      self->probes.push_back(probe_name);
      return {};
    };
    worker.read_setup_code = [self = shared_from_this()](
                                 const std::string&,
                                 const base::SecretString& password) -> WorkerResult<CheckedLocation> {
      std::lock_guard lock(self->mutex_);
      // Compared with `code_password`, not `right_password`: the code's password and the vault's
      // are set apart. This step doesn't record what it was given.
      if (password.view() != self->code_password)
        return std::unexpected(
            store_error(sync::SyncFormatError::plain(sync::SyncErrorCase::setup_code_wrong_password)));
      return CheckedLocation{self->code_location, base::SecretString("code-login")};
    };
    worker.sync_round_task = [self = shared_from_this()](RoundStart start, std::function<void(RoundReport)> done) {
      // `rounds` keeps every start for inspection, while `waiting` loses its entry as the round
      // ends. After two starts and one finish they hold 2 and 1.
      self->rounds.push_back(std::move(start));
      self->waiting.push_back(std::move(done));
    };
    return worker;
  }

  // Ends the oldest running round with `report`.
  void finish_round(RoundReport report) {
    // Needs a waiting round, as front() on an empty deque is undefined. The callback is taken out
    // before it runs, so a new round started from inside it joins the queue cleanly and
    // round_running() no longer counts the finished one.
    auto done = std::move(waiting.front());
    waiting.pop_front();
    done(std::move(report));
  }
  bool round_running() const { return !waiting.empty(); }

  void hold() { held_ = true; }
  void release() {
    // Cleared before the permit is given, so steps that arrive later pass without touching the
    // gate. The single permit wakes one waiting step: hold, an unlock blocks in acquire(), release
    // raises the count from 0 to 1, and the unlock takes it back to 0. Call this once per hold,
    // with one step at the gate; an unused permit would let a step through the next hold.
    held_ = false;
    gate_.release();
  }

  // Set by the test before the step runs.
  std::mutex mutex_;
  // Holds a successful "no vault" by default; assign true for an existing vault, or
  // std::unexpected to make the check itself fail.
  WorkerResult<bool> vault = false;
  std::optional<std::string> remote_root;
  std::string right_password = "right password";
  std::string code_password = "code password";
  SyncLocation code_location = sync::location::Folder{"/nowhere"};
  WorkerResult<std::string> setup_code = std::string("korvane-sync:code");

  // What the steps saw.
  int opens = 0;
  std::vector<std::string> logins;
  std::vector<std::string> passwords;
  std::vector<std::string> probes;
  std::vector<RoundStart> rounds;
  std::deque<std::function<void(RoundReport)>> waiting;

 private:
  void wait_if_held() {
    if (held_) gate_.acquire();
  }
  void passwords_seen(const base::SecretString& password) {
    std::lock_guard lock(mutex_);
    passwords.emplace_back(password.view());
  }
  std::atomic<bool> held_{false};
  std::binary_semaphore gate_{0};
};

}  // namespace korvane::sync_service::testing
