#include "sync_service/runtime.h"

#include <utility>

#include "base/executor.h"
#include "ui/dispatcher.h"

namespace korvane::sync_service {

SyncThreads::SyncThreads() : executor_(std::make_shared<base::Executor>("sync", 2)) {}

SyncThreads::~SyncThreads() {
  // A round's job may wait on a store's request for its whole time limit: the window's
  // close does not wait for it. The threads end once what is queued has run.
  base::Executor::retire(std::move(executor_));
}

SyncRuntime SyncThreads::ui_runtime() const {
  SyncRuntime runtime;
  runtime.now = [] { return std::chrono::steady_clock::now(); };
  runtime.wall_ms = []() -> std::uint64_t {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
  };
  runtime.post_after = [](int delay_ms, std::function<void()> task) {
    if (delay_ms <= 0)
      ui::post_to_ui(std::move(task));
    else
      ui::post_to_ui_after(delay_ms, std::move(task));
  };
  // A round's requests block for up to their time limit; on threads of their own they keep
  // the shared workers free for the keychain reads and panel parsing the UI waits on.
  runtime.run_in_background = [executor = executor_](std::move_only_function<void()> job) {
    executor->post(std::move(job));
  };
  return runtime;
}

}  // namespace korvane::sync_service
