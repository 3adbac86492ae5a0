#pragma once

// The answer a sync task holds before anything awaits it: a test reads one that an
// operation gave at once, such as a refusal.

#include <optional>

#include "sync_service/task.h"

namespace korvane::sync_service::testing {

struct SyncTaskWatch {
  template <class T>
  static const std::optional<Outcome<T>>& answer(const SyncTask<T>& task) {
    return task.state_->value;
  }
};

template <class T>
const std::optional<Outcome<T>>& answer_now(const SyncTask<T>& task) {
  return SyncTaskWatch::answer(task);
}

}  // namespace korvane::sync_service::testing
