#pragma once

// The answer a sync task already holds, before anything waits on it: a test checks what an
// operation refused at once.

#include <optional>

#include "sync_service/task.h"

namespace korvane::sync_service {

struct SyncTaskWatch {
  template <class T>
  static const std::optional<Outcome<T>>& peek(const SyncTask<T>& task) {
    return task.state_->value;
  }
};

namespace testing {

template <class T>
const std::optional<Outcome<T>>& peek(const SyncTask<T>& task) {
  return SyncTaskWatch::peek(task);
}

}  // namespace testing
}  // namespace korvane::sync_service
