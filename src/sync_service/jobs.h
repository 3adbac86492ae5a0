#pragma once

// The common flow of the service's jobs: refused without a context, a keychain, or while
// a round or another job runs; otherwise `busy` is set, the job gets copies of what it
// needs, opens the store when asked and runs its one step off the UI thread, and back on
// the UI thread `job_finished` runs, then on success what the operation changes in the
// service, then the answer. Included by the service's own sources only.

#include <cassert>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/callback_coro.h"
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

// Runs `work` off the UI thread and goes on with its value on the UI thread. When the
// runtime drops the work (its threads are gone), the flow's frame goes with it.
template <class T, class Work>
auto off_ui(const SyncRuntime& runtime, Work work) {
  // The runtime is copied: a runtime that answers at once resumes, and may end, the flow
  // whose frame holds the caller's runtime before `background` returns.
  return base::resumed_by<T>([runtime, work = std::move(work)](base::Resume<T> resume) mutable {
    auto slot = std::make_shared<base::Resume<T>>(std::move(resume));
    runtime.background<T>(std::move(work), [slot](T value) { (*slot)(std::move(value)); });
  });
}

template <class T>
base::Detached SyncService::job_flow(std::weak_ptr<SyncService> weak, SyncRuntime runtime,
                                     std::move_only_function<Outcome<T>()> job,
                                     std::function<void(SyncService&)> on_success,
                                     typename SyncTask<T>::Promise promise) {
  // Made first and awaited by name, as the round's steps are: with a lambda made inside the
  // co_await expression, GCC 12 frees its captures from the wrong place.
  auto step = off_ui<Outcome<T>>(runtime, std::move(job));
  Outcome<T> result = co_await step;
  if (auto self = weak.lock()) {  // not held while the caller hears the answer
    self->job_finished();
    if (result && on_success) on_success(*self);
  }
  promise.complete(std::move(result));
}

template <class T>
SyncTask<T> SyncService::start_sync_job(SyncLocation location, std::optional<base::SecretString> login, bool open_store,
                                        std::move_only_function<Outcome<T>(JobContext&)> step,
                                        std::function<void(SyncService&)> on_success) {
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
  job_flow<T>(weak_from_this(), runtime_, std::move(job), std::move(on_success), std::move(promise));
  return std::move(task);
}

}  // namespace korvane::sync_service
