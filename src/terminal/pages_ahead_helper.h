#pragma once

// The page helper of pages_ahead.h: its thread's queue of blocks, at most one per owner, and the
// block it populates now. One for the process, never destroyed.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "vt/page_helper.h"

namespace korvane::terminal::pages_ahead {

class Helper final : public vt::PageHelper {
 public:
  // The process's helper, made at the first call with `make`; null when none is worth it.
  static Helper* get(bool make);

  void start() override;
  bool request(const void* owner, Block block, size_t from) override;
  char* release(const void* owner) override;

 private:
  friend struct HelperIdleWatch;  // the tests' wait until it is idle (testing/pages_ahead_idle.h)

  struct Job {
    const void* owner = nullptr;
    Block block;
    size_t from = 0;
  };

  // Never waits: when the lock is held (for a few instructions, unless its holder was preempted
  // there), the caller populates the block itself.
  bool queue(const Job& job);
  void run();

  std::once_flag started_;
  std::atomic<bool> running_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::vector<Job> jobs_;  // at most one per owner
  Job working_;            // while busy_
  bool busy_ = false;
  // Set (under the lock) when the owner of the block being populated went: the helper then stops
  // and unmaps it. Read between pages without the lock.
  std::atomic<bool> orphaned_{false};
};

}  // namespace korvane::terminal::pages_ahead
