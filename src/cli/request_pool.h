#pragma once

// The threads that serve the companion's requests which wait on remote work: at most a
// fixed number at once, each named "korvane-cli-request"; more requests wait their turn
// in arrival order. A thread ends when nothing waits, so an idle server holds none.

#include <cstddef>
#include <functional>
#include <memory>

namespace korvane::cli {

class RequestPool {
 public:
  explicit RequestPool(std::size_t max_threads);
  // Drops the jobs not yet started; those running finish on their own threads.
  ~RequestPool();
  RequestPool(const RequestPool&) = delete;
  RequestPool& operator=(const RequestPool&) = delete;

  // Runs `job` on a thread of the pool, now or once one is free.
  void post(std::move_only_function<void()> job);

 private:
  struct Core;
  static void serve(const std::shared_ptr<Core>& core);
  std::shared_ptr<Core> core_;
};

}  // namespace korvane::cli
