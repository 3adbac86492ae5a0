/*
 * Implements the operations a user starts on the sync service: checking a location, set-up,
 * joining, changing the password or login, removing a device and turning sync off. Most hand
 * `start_sync_job` a step that runs off the UI thread and a follow-up that changes the service on
 * the UI thread, run only if the step succeeded. Steps therefore work on copies in the
 * `JobContext` and never touch the service itself. The connection test and the set-up code join
 * have their own flows, though the latter ends in an ordinary `join_sync`.
 */
#include <cassert>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "base/callback_coro.h"
#include "host_store/store.h"
#include "sync/snapshot.h"
#include "sync/sync_state.h"
#include "sync_service/jobs.h"

namespace korvane::sync_service {
namespace {

namespace loc = sync::location;
using Job = SyncService::JobContext;

Outcome<void> keychain_result(const Job& job, std::expected<void, std::string> done) {
  if (done) return {};
  return std::unexpected(keychain_error(*job.secrets, std::move(done.error())));
}

// After a set-up or unlock: a folder has no login, so none is left behind; a remote
// location keeps the one typed. Without one typed, the stored login stays: deleting it
// would make every later round there end as refused.
Outcome<void> keep_login(const Job& job, const std::optional<base::SecretString>& login) {
  // A keychain failure here fails the whole job, so the service does not adopt the location even
  // though the vault step before it has already succeeded.
  if (std::holds_alternative<loc::Folder>(job.location))
    return keychain_result(job, job.secrets->forget(keychain::SecretId::sync_login()));
  if (!login) return {};
  return keychain_result(job, job.secrets->store(keychain::SecretId::sync_login(), *login));
}

// Other devices name their files; only an id of the form the sync makes is a path here.
bool is_device_id(const std::string& id) {
  // The id becomes part of a path in the store, so separators and dots must not get in.
  // "0123456789abcdef" passes; the same text with a capital letter, or one character shorter, does
  // not.
  if (id.size() != 16) return false;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

Outcome<void> delete_device_file(sync::SyncStore& store, const std::string& id) {
  // A file that is already gone counts as removed, so repeating a removal succeeds.
  auto removed = store.remove(sync::device_file_path(sync::DeviceId{id}));
  if (removed || removed.error().code == sync::SyncErrorCase::not_found) return {};
  return std::unexpected(store_error(std::move(removed.error())));
}

std::string probe_name() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  // Sixteen hex digits and the terminator. The format pads with zeros, so a random value of 42
  // gives "probe-000000000000002a.tmp".
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random()));
  return std::string("probe-") + digits + ".tmp";
}

Outcome<void> turn_off_step(Job& job, const std::optional<std::vector<std::uint8_t>>& state) {
  // `store` is set only when `turn_off_sync` was asked to delete the file. State that is absent or
  // cannot be decoded names no device, so the deletion is skipped and turning off goes on.
  if (job.store && state) {
    const std::string_view bytes(reinterpret_cast<const char*>(state->data()), state->size());
    if (auto decoded = sync::decode_sync_state(bytes)) {
      // A failed deletion returns before the keychain is touched, and as the job then fails, sync
      // stays on with its keys and login in place for another try.
      if (auto deleted = delete_device_file(*job.store, decoded->device.text); !deleted) return deleted;
    }
  }
  // Sync is off on this computer whatever the keychain answers.
  (void)job.secrets->forget(keychain::SecretId::sync_keyring());
  (void)job.secrets->forget(keychain::SecretId::sync_login());
  return {};
}

// The answer of a sync operation, once it is there.
template <class T>
auto answer_of(SyncTask<T> task) {
  // Lets a coroutine await a `SyncTask`. The shared slot gives the callback a copyable hold on the
  // resume handle, which itself is only moved.
  return base::resumed_by<Outcome<T>>([task = std::move(task)](base::Resume<Outcome<T>> resume) mutable {
    auto slot = std::make_shared<base::Resume<Outcome<T>>>(std::move(resume));
    task.then([slot](Outcome<T> value) { (*slot)(std::move(value)); });
  });
}

// Reads the set-up code off the UI thread, then joins the location it names with the
// same password.
base::Detached join_by_setup_code(std::weak_ptr<SyncService> weak, SyncRuntime runtime,
                                  std::shared_ptr<const SyncWorker> worker, std::string code,
                                  base::SecretString password, SyncTask<void>::Promise promise) {
  // Each step is made first and awaited by name, as the round's are: with a lambda made
  // inside the co_await expression, GCC 12 frees its captures from the wrong place.
  auto read = off_ui<Outcome<CheckedLocation>>(runtime, [worker, code = std::move(code), password] {
    assert(!ui::on_ui_thread());
    return worker->read_setup_code(code, password);
  });
  Outcome<CheckedLocation> opened = co_await read;
  if (!opened) {
    promise.complete(std::unexpected(std::move(opened.error())));
    co_return;
  }
  // Still empty after the next step if the service went away while the code was being read.
  std::optional<SyncTask<void>> join;
  if (auto self = weak.lock())  // not held while the join runs
    join = self->join_sync(std::move(opened->location), std::move(opened->login), std::move(password), true);
  if (!join) {
    promise.complete(std::unexpected(error::Unavailable{}));
    co_return;
  }
  // `join_sync` can refuse at once, for example with `InProgress` or `LoginInClear`. Such a
  // refusal arrives here as the join's answer and is passed on unchanged.
  auto joined = answer_of(std::move(*join));
  Outcome<void> result = co_await joined;
  // The password opened the code but not the vault: the code is older than the password.
  if (!result) {
    // Only `wrong_password` is rewritten. As the same password has just opened the code, the plain
    // error would mislead the user.
    if (auto* s = std::get_if<error::Sync>(&result.error());
        s && s->failure.code == sync::SyncErrorCase::wrong_password)
      s->failure = sync::SyncFormatError::plain(sync::SyncErrorCase::setup_code_wrong_password);
  }
  promise.complete(std::move(result));
}

}  // namespace

SyncTask<bool> SyncService::check_sync_location(SyncLocation location, std::optional<base::SecretString> login) {
  return start_sync_job<bool>(std::move(location), std::move(login), true,
                              [](Job& job) { return job.worker.check_vault(*job.store); });
}

// Runs outside `start_sync_job`: it neither checks nor sets `busy_`, so it can run beside a round
// or another job. The final callback holds only the promise, so the answer arrives even if the
// service has gone by then.
SyncTask<void> SyncService::test_sync_connection(SyncLocation location, std::optional<base::SecretString> login) {
  if (!sync_available()) return SyncTask<void>::refused(error::Unavailable{});
  if (auto url = unagreed_in_clear(location)) return SyncTask<void>::refused(error::LoginInClear{*url});
  auto [task, promise] = SyncTask<void>::pending();
  auto job = [worker = worker_, config = *context_, location = std::move(location), login = std::move(login),
              secrets = hosts_->secret_store(), name = probe_name()]() mutable -> Outcome<void> {
    Job context{*worker, std::move(config), std::move(location), std::move(secrets), nullptr};
    // `name` may be captured by reference because it belongs to the enclosing job, which outlives
    // this synchronous call.
    std::move_only_function<Outcome<void>(Job&)> step = [&name](Job& j) {
      return j.worker.check_sync_store(*j.store, name);
    };
    return run_sync_job<void>(context, login, true, step);
  };
  runtime_.background<Outcome<void>>(std::move(job),
                                     [promise](Outcome<void> result) { promise.complete(std::move(result)); });
  return std::move(task);
}

SyncTask<void> SyncService::join_with_setup_code(std::string code, base::SecretString password) {
  if (!sync_available()) return SyncTask<void>::refused(error::Unavailable{});
  auto [task, promise] = SyncTask<void>::pending();
  // The service is not marked busy while the code is being read. That happens only when
  // `join_sync` starts its job, so a job begun in between makes the join answer `InProgress`.
  join_by_setup_code(weak_from_this(), runtime_, worker_, std::move(code), std::move(password), std::move(promise));
  return std::move(task);
}

SyncTask<void> SyncService::set_up_sync(SyncLocation location, std::optional<base::SecretString> login,
                                        base::SecretString password) {
  // The login is needed twice, to open the store and later for the keychain. This copy and the one
  // of `location` in `adopt` must be made before the call below moves the originals away.
  std::optional<base::SecretString> keep = login;
  auto adopt = [location](SyncService& s) { s.adopt_sync_location(location, true); };
  return start_sync_job<void>(
      std::move(location), std::move(login), true,
      [password = std::move(password), keep = std::move(keep)](Job& j) -> Outcome<void> {
        // The login is stored only after the vault has been made, so a failed set-up leaves the
        // stored one as it was.
        if (auto made = j.worker.sync_worker_setup(*j.store, *j.secrets, password, j.config.kdf); !made) return made;
        return keep_login(j, keep);
      },
      std::move(adopt));
}

SyncTask<void> SyncService::join_sync(SyncLocation location, std::optional<base::SecretString> login,
                                      base::SecretString password, bool forget_state) {
  // Copied before the moves, as in `set_up_sync`. Here the caller decides through `forget_state`
  // what `adopt_sync_location` is told, where set-up passes true.
  std::optional<base::SecretString> keep = login;
  auto adopt = [location, forget_state](SyncService& s) { s.adopt_sync_location(location, forget_state); };
  return start_sync_job<void>(
      std::move(location), std::move(login), true,
      [password = std::move(password), keep = std::move(keep)](Job& j) -> Outcome<void> {
        if (auto opened = j.worker.sync_worker_unlock(*j.store, *j.secrets, password); !opened) return opened;
        return keep_login(j, keep);
      },
      std::move(adopt));
}

SyncTask<void> SyncService::change_sync_password(base::SecretString password) {
  // Must come before `*location_` is read below. With no login given, `sync_worker_open` gets a
  // null one along with the keychain.
  if (!location_) return SyncTask<void>::refused(error::Unavailable{});
  return start_sync_job<void>(
      *location_, std::nullopt, true,
      [password = std::move(password)](Job& j) {
        return j.worker.sync_worker_change_password(*j.store, *j.secrets, password, j.config.kdf);
      },
      [](SyncService& s) { s.request_sync(); });
}

SyncTask<void> SyncService::change_sync_login(SyncLocation location, base::SecretString login) {
  // Only the login may change here: a folder has none, and a different place has to go through
  // set-up or a join.
  if (!location_ || std::holds_alternative<loc::Folder>(*location_) || !same_sync_place(location, *location_))
    return SyncTask<void>::refused(error::Unavailable{});
  // The round is requested last, so that it starts with the new location in place and the earlier
  // attention state cleared.
  auto adopt = [location](SyncService& s) {
    s.attention_.reset();
    s.location_ = location;
    s.emit(event::LocationChanged{location, s.kept_agreement()});
    s.notify();
    s.request_sync();
  };
  return start_sync_job<void>(
      std::move(location), login, true,
      [login](Job& j) -> Outcome<void> {
        // The new login has to open the store and find a vault before it replaces the stored one.
        // Any failure up to there leaves the old login in the keychain.
        auto vault = j.worker.check_vault(*j.store);
        if (!vault) return std::unexpected(std::move(vault.error()));
        if (!*vault)
          return std::unexpected(store_error(sync::SyncFormatError::plain(sync::SyncErrorCase::vault_missing)));
        return keychain_result(j, j.secrets->store(keychain::SecretId::sync_login(), login));
      },
      std::move(adopt));
}

SyncTask<void> SyncService::remove_sync_device(std::string device_id) {
  if (!location_) return SyncTask<void>::refused(error::Unavailable{});
  if (!is_device_id(device_id)) return SyncTask<void>::refused(store_error(sync::not_a_store_path(device_id)));
  // Takes its own copy of the id, since the step below moves the original.
  auto forget = [device_id](SyncService& s) { s.forget_sync_device(device_id); };
  return start_sync_job<void>(
      *location_, std::nullopt, true, [id = std::move(device_id)](Job& j) { return delete_device_file(*j.store, id); },
      std::move(forget));
}

SyncTask<void> SyncService::turn_off_sync(bool delete_file) {
  // Sync that is already off counts as success, not as a refusal.
  if (!location_) return SyncTask<void>::ready({});
  const auto& state = hosts_->data().sync_state;
  // `delete_file` doubles as the flag for opening the store, so turning off without deletion needs
  // no connection to it. The step captures a copy of `state`, so the background thread does not
  // read the hosts data.
  return start_sync_job<void>(
      *location_, std::nullopt, delete_file, [state](Job& j) { return turn_off_step(j, state); },
      [](SyncService& s) { s.sync_turned_off(); });
}

}  // namespace korvane::sync_service
