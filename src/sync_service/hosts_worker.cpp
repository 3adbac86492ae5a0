#include "sync_service/hosts_worker.h"

#include "host/store.h"
#include "hosts/data/sync_apply.h"
#include "hosts/sync/location.h"
#include "hosts/sync/round.h"
#include "hosts/sync/worker.h"
#include "sync/vault.h"

namespace korvane::sync_service {
namespace {

namespace hw = hosts::sync_worker;

SyncError service_error(const hw::SyncError& e) {
  using K = hw::SyncError::Kind;
  switch (e.kind) {
    case K::sync: return error::Sync{e.format};
    case K::unavailable: return error::Unavailable{};
    case K::no_keyring: return error::NoKeyring{};
    case K::keychain: return error::Keychain{SecretFailure{e.text.empty(), e.text}};
    case K::not_saved: return error::NotSaved{e.text};
    case K::state_not_saved: return error::StateNotSaved{e.text};
    case K::no_login: return error::NoLogin{};
    case K::in_progress: return error::InProgress{};
    case K::busy: break;
  }
  return error::Busy{};
}

template <class T>
WorkerResult<T> service_result(std::expected<T, hw::SyncError> r) {
  if (!r) return std::unexpected(service_error(r.error()));
  if constexpr (std::is_void_v<T>)
    return {};
  else
    return std::move(*r);
}

SyncAttention service_attention(const hw::SyncAttention& a) {
  using K = hw::SyncAttention::Kind;
  switch (a.kind) {
    case K::needs_password: return attention::NeedsPassword{};
    case K::vault_replaced: return attention::VaultReplaced{};
    case K::removed: return attention::Removed{};
    case K::mass_delete: return attention::MassDelete{a.count, a.of};
    case K::login_refused: break;
  }
  return attention::LoginRefused{};
}

RoundReport service_report(hw::RoundReport r) {
  if (auto* failed = std::get_if<hw::round_report::Failed>(&r)) return report::Failed{service_error(failed->error)};
  if (auto* stopped = std::get_if<hw::round_report::Attention>(&r))
    return report::Attention{service_attention(stopped->attention)};
  auto& done = std::get<hw::round_report::Done>(r);
  report::Done out;
  out.revision = done.revision;
  for (auto& d : done.devices)
    out.devices.push_back({d.device.text, std::move(d.name), std::move(d.platform), std::move(d.app), d.sealed_ms});
  for (auto& p : done.problems) out.problems.push_back({std::move(p.device), std::move(p.reason)});
  return out;
}

hw::SyncWorkerConfig worker_config(const SyncWorkerConfig& config) {
  hw::SyncWorkerConfig out;
  out.device = config.device;
  out.kdf = config.kdf;
  out.open_store = [open = config.open_store](const sync::SyncLocation& location,
                                              std::optional<std::string_view> login) {
    if (!login) return open(location, nullptr);
    const base::SecretString copy(*login);
    return open(location, &copy);
  };
  return out;
}

// The round's side in the service: its jobs on the background executor, its hosts-data
// steps in updates of the hosts store, each of which answers none once the store is gone.
class StoreRoundHost final : public hw::RoundHost {
 public:
  StoreRoundHost(std::weak_ptr<host::HostStore> hosts, SyncRuntime runtime)
      : hosts_(std::move(hosts)), runtime_(std::move(runtime)) {}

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
    return store->update([](hosts::HostData& d) { return hw::gather_for_round(d); });
  }
  std::optional<std::expected<hosts::SyncApplied, hosts::ApplyError>> apply_changes(
      std::vector<sync::ApplyItem> changes, const std::vector<std::uint8_t>& state,
      const hosts::CollectedRecords& collected) override {
    auto store = hosts_.lock();
    if (!store) return std::nullopt;
    return store->update(
        [&](hosts::HostData& d) { return hosts::apply_sync_records(d, std::move(changes), state, collected); });
  }
  bool record_secrets(const hosts::SecretsReport& report) override {
    auto store = hosts_.lock();
    if (!store) return false;
    store->update([&](hosts::HostData& d) { hosts::record_secret_report(d, report); });
    return true;
  }
  std::optional<std::expected<void, std::string>> save_state(const std::vector<std::uint8_t>& state) override {
    auto store = hosts_.lock();
    if (!store) return std::nullopt;
    return store->update([&](hosts::HostData& d) { return hw::save_round_state(d, state); });
  }

 private:
  std::weak_ptr<host::HostStore> hosts_;
  SyncRuntime runtime_;
};

class HostsSyncWorker final : public SyncWorker {
 public:
  explicit HostsSyncWorker(SyncRuntime runtime) : runtime_(std::move(runtime)) {}

  WorkerResult<std::shared_ptr<sync::SyncStore>> sync_worker_open(const SyncWorkerConfig& config,
                                                                  const SyncLocation& location,
                                                                  const base::SecretString* login,
                                                                  keychain::CredentialStore& secrets) const override {
    return service_result(hw::sync_worker_open(worker_config(config), location, login, secrets));
  }
  WorkerResult<bool> check_vault(sync::SyncStore& store) const override {
    auto vault = sync::check_vault(store);
    if (!vault) return std::unexpected(store_error(std::move(vault.error())));
    return vault->has_value();
  }
  WorkerResult<void> sync_worker_setup(sync::SyncStore& store, keychain::CredentialStore& secrets,
                                       const base::SecretString& password, const sync::KdfParams& kdf) const override {
    return service_result(hw::sync_worker_setup(store, secrets, password.view(), kdf));
  }
  WorkerResult<void> sync_worker_unlock(sync::SyncStore& store, keychain::CredentialStore& secrets,
                                        const base::SecretString& password) const override {
    return service_result(hw::sync_worker_unlock(store, secrets, password.view()));
  }
  WorkerResult<void> sync_worker_change_password(sync::SyncStore& store, keychain::CredentialStore& secrets,
                                                 const base::SecretString& password,
                                                 const sync::KdfParams& kdf) const override {
    return service_result(hw::sync_worker_change_password(store, secrets, password.view(), kdf));
  }
  WorkerResult<std::string> sync_worker_setup_code(sync::SyncStore& store, keychain::CredentialStore& secrets,
                                                   const SyncLocation& location) const override {
    return service_result(hw::sync_worker_setup_code(store, secrets, location));
  }
  WorkerResult<void> check_sync_store(sync::SyncStore& store, const std::string& probe_name) const override {
    return service_result(hw::check_sync_store(store, probe_name));
  }
  WorkerResult<CodeIn> read_setup_code(const std::string& code, const base::SecretString& password) const override {
    auto read = hw::read_setup_code(code, password.view());
    if (!read) return std::unexpected(service_error(read.error()));
    return CodeIn{std::move(read->location), std::move(read->login)};
  }
  void sync_round_task(RoundStart start, std::function<void(RoundReport)> done) override {
    auto host = std::make_shared<StoreRoundHost>(start.hosts, runtime_);
    hw::sync_round_task(host, worker_config(start.config), std::move(start.location), start.agree_mass_delete,
                        start.rejoin,
                        [done = std::move(done)](hw::RoundReport report) { done(service_report(std::move(report))); });
  }

 private:
  SyncRuntime runtime_;
};

}  // namespace

std::shared_ptr<SyncWorker> hosts_sync_worker(SyncRuntime runtime) {
  return std::make_shared<HostsSyncWorker>(std::move(runtime));
}

}  // namespace korvane::sync_service
