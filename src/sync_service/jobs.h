#pragma once

// The common start of the service's jobs: refused without a context, a keychain, or while
// a round or another job runs; otherwise `busy` is set, the job gets copies of what it
// needs, opens the store when asked and runs its one step off the UI thread, and its
// answer comes back on the UI thread after `job_finished`. Included by the service's own
// sources only.

#include <cassert>

#include "host_store/store.h"
#include "sync_service/service.h"
#include "ui/dispatcher.h"

namespace korvane::sync_service {

struct SyncService::JobContext {
  const SyncWorker& worker;
  SyncWorkerConfig config;
  SyncLocation location;
  std::shared_ptr<keychain::CredentialStore> secrets;
  std::shared_ptr<sync::SyncStore> store;  // none unless opened
};

// Opens the store and runs the step; on a background thread.
template <class T>
Outcome<T> run_sync_job(SyncService::JobContext& job, const std::optional<base::SecretString>& login, bool open_store,
                        std::move_only_function<Outcome<T>(SyncService::JobContext&)>& step) {
  // Key derivation and the network never run on the UI thread.
  assert(!ui::on_ui_thread());
  if (open_store) {
    auto store = job.worker.sync_worker_open(job.config, job.location, login ? &*login : nullptr, *job.secrets);
    if (!store) return std::unexpected(std::move(store.error()));
    job.store = std::move(*store);
  }
  return step(job);
}

template <class T>
SyncTask<T> SyncService::start_sync_job(SyncLocation location, std::optional<base::SecretString> login, bool open_store,
                                        std::move_only_function<Outcome<T>(JobContext&)> step) {
  if (!context_ || !sync_available()) return SyncTask<T>::refused(error::Unavailable{});
  if (round_running_ || busy_) return SyncTask<T>::refused(error::InProgress{});
  if (open_store)
    if (auto url = unagreed_in_clear(location)) return SyncTask<T>::refused(error::LoginInClear{*url});
  busy_ = true;
  notify();
  auto [task, promise] = SyncTask<T>::pending();
  auto job = [worker = worker_, config = *context_, location = std::move(location), login = std::move(login),
              secrets = hosts_->secret_store(), open_store, step = std::move(step)]() mutable -> Outcome<T> {
    JobContext context{*worker, std::move(config), std::move(location), std::move(secrets), nullptr};
    return run_sync_job<T>(context, login, open_store, step);
  };
  runtime_.background<Outcome<T>>(std::move(job), [weak = weak_from_this(), promise](Outcome<T> result) {
    if (auto self = weak.lock()) self->job_finished();
    promise.complete(std::move(result));
  });
  return std::move(task);
}

template <class T>
SyncTask<void> SyncService::after_success(SyncTask<T> job, std::function<void(SyncService&, const T*)> update) {
  auto [task, promise] = SyncTask<void>::pending();
  job.then([weak = weak_from_this(), update = std::move(update), promise](Outcome<T> result) {
    if (!result) {
      promise.complete(std::unexpected(std::move(result.error())));
      return;
    }
    if (auto self = weak.lock()) {
      if constexpr (std::is_void_v<T>)
        update(*self, nullptr);
      else
        update(*self, &*result);
    }
    promise.complete({});
  });
  return std::move(task);
}

}  // namespace korvane::sync_service
