#pragma once

// The threads that serve the companion's requests which wait on remote work: at most a
// fixed number at once, each named "korvane-cli-request"; more requests wait their turn
// in arrival order. A thread ends when nothing waits, so an idle server holds none. The
// pool owns its threads: when it goes, the jobs still running are told to stop (each by
// the stop it was posted with), and their threads are joined on a thread of its own that
// the program's end waits for (at most 3 s), never on the pool's owner's.

#include <cstddef>
#include <functional>
#include <memory>

#include "base/executor.h"

namespace korvane::cli {

class RequestPool {
 public:
  explicit RequestPool(std::size_t max_threads);
  // Drops the jobs not yet started, gives those running a quarter of a second to end by
  // themselves (one just answered writes its reply), then calls the stop of those still
  // running, which end on their own threads, without this waiting for them.
  ~RequestPool();
  RequestPool(const RequestPool&) = delete;
  RequestPool& operator=(const RequestPool&) = delete;

  using Job = std::move_only_function<void()>;
  // Runs `job` on a thread of the pool, now or once one is free. `stop`, if the pool goes
  // while the job runs, is called on the pool's owner's thread to make the job end soon (it
  // shuts the client's socket, say); it must not wait. It is let go when the job has ended.
  void post(Job job, Job stop = {});

 private:
  struct Core;
  struct Worker;
  struct Waiting;
  static void serve(const std::shared_ptr<Core>& core, const std::shared_ptr<Worker>& self);
  // Joins the threads that have ended; under the core's mutex.
  void reap_ended();
  std::shared_ptr<Core> core_;
  base::RetiringExecutor ending_{"cli-request", 1};
};

}  // namespace korvane::cli
