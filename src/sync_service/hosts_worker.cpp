/*
 * Fills the `SyncWorker` table with the hosts sync's functions, mostly thin adapters that lend the
 * password as a view for the length of the call. The round entry does more: it wraps the hosts
 * store in a `StoreRoundHost`, through which the round gathers records, applies changes and
 * closes. That host holds the store weakly and locks it anew in each step, so a round in flight
 * does not keep the store alive between steps.
 */
#include "sync_service/hosts_worker.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host_store/store.h"
#include "hosts/data/sync_apply.h"
#include "hosts/sync/blocking_steps.h"
#include "hosts/sync/location.h"
#include "hosts/sync/round.h"
#include "sync/vault.h"

namespace korvane::sync_service {
namespace {

namespace hw = hosts::sync_worker;

// The round's side in the service: its jobs on the background executor, its hosts-data
// steps in updates of the hosts store, each of which answers none once the store is gone.
class StoreRoundHost final : public hw::RoundHost {
 public:
  StoreRoundHost(std::weak_ptr<host::HostStore> hosts, SyncRuntime runtime)
      : hosts_(std::move(hosts)), runtime_(std::move(runtime)) {}

  // `then` is posted only after `job` has returned. It sits in a shared pointer so that the posted
  // lambda can be copied without copying the callback, and `post_after` is captured by value so
  // that the work does not depend on this host still existing.
  void run_in_background(Job job, Job then) override {
    auto after = std::make_shared<Job>(std::move(then));
    runtime_.run_in_background([job = std::move(job), after, post = runtime_.post_after]() mutable {
      job();
      post(0, [after] { (*after)(); });
    });
  }
  std::shared_ptr<hw::Secrets> secret_store() override {
    auto store = hosts_.lock();
    return store ? store->secret_store() : nullptr;
  }
  std::optional<hw::Gathered> gather() override {
    auto store = hosts_.lock();
    if (!store) return std::nullopt;
    // A read: nothing to save and no notice to send.
    return hw::gather_for_round(store->data());
  }
  // The two layers mean different things: an empty optional says the store is gone, while an error
  // inside it says the store was there but the records could not be applied.
  std::optional<std::expected<hosts::SyncApplied, hosts::ApplyError>> apply_changes(
      std::vector<sync::ApplyItem> changes, const std::vector<std::uint8_t>& state,
      const hosts::CollectedRecords& collected) override {
    auto store = hosts_.lock();
    if (!store) return std::nullopt;
    // The lambda borrows the arguments by reference and moves `changes` out, so it counts on
    // `update` calling it before returning, and no more than once.
    return store->update(
        [&](hosts::HostData& d) { return hosts::apply_sync_records(d, std::move(changes), state, collected); });
  }
  std::optional<std::expected<void, std::string>> close_round(
      const hosts::SecretsReport& report, const std::optional<std::vector<std::uint8_t>>& state) override {
    auto store = hosts_.lock();
    if (!store) return std::nullopt;
    return store->update([&](hosts::HostData& d) { return hw::close_round_in(d, report, state); });
  }

 private:
  std::weak_ptr<host::HostStore> hosts_;
  SyncRuntime runtime_;
};

}  // namespace

SyncWorker hosts_sync_worker(SyncRuntime runtime) {
  SyncWorker worker;
  worker.sync_worker_open = hw::sync_worker_open;
  // A vault that is not there is an answer, not an error: a successful check holding no vault
  // gives false, and only a failed check goes through `store_error`.
  worker.check_vault = [](sync::SyncStore& store) -> WorkerResult<bool> {
    auto vault = sync::check_vault(store);
    if (!vault) return std::unexpected(store_error(std::move(vault.error())));
    return vault->has_value();
  };
  worker.sync_worker_setup = [](sync::SyncStore& store, keychain::CredentialStore& secrets,
                                const base::SecretString& password, const sync::KdfParams& kdf) {
    return hw::sync_worker_setup(store, secrets, password.view(), kdf);
  };
  worker.sync_worker_unlock = [](sync::SyncStore& store, keychain::CredentialStore& secrets,
                                 const base::SecretString& password) {
    return hw::sync_worker_unlock(store, secrets, password.view());
  };
  worker.sync_worker_change_password = [](sync::SyncStore& store, keychain::CredentialStore& secrets,
                                          const base::SecretString& password, const sync::KdfParams& kdf) {
    return hw::sync_worker_change_password(store, secrets, password.view(), kdf);
  };
  worker.sync_worker_setup_code = [](sync::SyncStore& store, keychain::CredentialStore& secrets,
                                     const SyncLocation& location) {
    return hw::sync_worker_setup_code(store, secrets, location);
  };
  worker.check_sync_store = hw::check_sync_store;
  worker.read_setup_code = [](const std::string& code, const base::SecretString& password) {
    return hw::read_setup_code(code, password.view());
  };
  // The entry can be called for many rounds, so each one gets a new host with its own copy of the
  // runtime. `start` is taken by value, which lets its config and location be moved on.
  worker.sync_round_task = [runtime = std::move(runtime)](RoundStart start, std::function<void(RoundReport)> done) {
    auto host = std::make_shared<StoreRoundHost>(start.hosts, runtime);
    hw::sync_round_task(std::move(host), std::move(start.config), std::move(start.location), start.agree_mass_delete,
                        start.rejoin, std::move(done));
  };
  return worker;
}

}  // namespace korvane::sync_service
