#pragma once

// The answer of a sync operation: a value or a `SyncError`, now or later, on the UI
// thread. A refused operation gives one that is already complete, so callers await
// both alike. `then` runs its handler once, at once when the answer is there.
//
//   auto task = service.join_sync(...);
//   task.then([weak](Outcome<void> result) { ... });

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "sync_service/worker_seam.h"

namespace korvane::sync_service {

template <class T>
using Outcome = std::expected<T, SyncError>;

template <class T>
class SyncTask {
  struct State {
    std::optional<Outcome<T>> value;
    std::function<void(Outcome<T>)> then;
  };

 public:
  class Promise {
   public:
    void complete(Outcome<T> value) const {
      if (!state_ || state_->value) return;
      if (auto then = std::move(state_->then)) {
        state_->then = nullptr;
        then(std::move(value));
        return;
      }
      state_->value = std::move(value);
    }

   private:
    friend class SyncTask;
    std::shared_ptr<State> state_;
  };

  static SyncTask ready(Outcome<T> value) {
    SyncTask task;
    task.state_->value = std::move(value);
    return task;
  }
  static SyncTask refused(SyncError error) { return ready(std::unexpected(std::move(error))); }
  static std::pair<SyncTask, Promise> pending() {
    SyncTask task;
    Promise promise;
    promise.state_ = task.state_;
    return {std::move(task), std::move(promise)};
  }

  void then(std::function<void(Outcome<T>)> handler) {
    if (state_->value) {
      auto value = std::move(*state_->value);
      state_->value.reset();
      handler(std::move(value));
      return;
    }
    state_->then = std::move(handler);
  }

 private:
  friend struct SyncTaskWatch;  // the tests' look at an answer already there (testing/)
  SyncTask() : state_(std::make_shared<State>()) {}
  std::shared_ptr<State> state_;
};

}  // namespace korvane::sync_service
