#pragma once

// The threads that serve the companion's requests which wait on remote work: at most a
// fixed number at once, each named "korvane-cli-request"; more requests wait their turn
// in arrival order. A thread ends when nothing waits, so an idle server holds none. The
// pool owns its threads: those still serving when it goes are joined on a thread of its
// own that the program's end waits for (at most 3 s), never on the pool's owner's.

#include <cstddef>
#include <functional>
#include <memory>

#include "base/executor.h"

namespace korvane::cli {

class RequestPool {
 public:
  explicit RequestPool(std::size_t max_threads);
  // Drops the jobs not yet started; those running finish on their own threads, without
  // this waiting for them.
  ~RequestPool();
  RequestPool(const RequestPool&) = delete;
  RequestPool& operator=(const RequestPool&) = delete;

  // Runs `job` on a thread of the pool, now or once one is free.
  void post(std::move_only_function<void()> job);

 private:
  struct Core;
  struct Worker;
  static void serve(const std::shared_ptr<Core>& core, const std::shared_ptr<Worker>& self);
  // Joins the threads that have ended; under the core's mutex.
  void reap_ended();
  std::shared_ptr<Core> core_;
  base::RetiringExecutor ending_{"cli-request", 1};
};

}  // namespace korvane::cli
