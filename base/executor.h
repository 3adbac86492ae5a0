#pragma once

// Worker threads for blocking jobs (disk, the credential store), with ordered lanes.
//
//   base::Executor::shared().post([] { ... });        // any worker, no order
//   auto lane = base::Executor::shared().make_lane();
//   lane.post(a); lane.post(b);                        // b starts after a has ended
//
// - Jobs of one lane run one at a time, in the order posted; different lanes and free jobs
//   run in parallel on up to `threads` workers, named "korvane-<role>".
// - Workers start as work comes and then wait on a condition variable: an idle executor
//   wakes no thread.
// - `shutdown` runs every job queued (and those that they queue), then joins; a job posted
//   after that is dropped (destroyed on the poster's thread, never run). The destructor
//   shuts down too. The owner calls it from a thread of its own, never from a job: a job
//   may hold the last reference to whatever holds the executor, and no worker can join
//   itself.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvane::base {

class Executor {
 public:
  using Job = std::move_only_function<void()>;

  Executor(std::string role, unsigned threads);
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;
  ~Executor();

  void post(Job job);

  class Lane {
   public:
    void post(Job job);
    // Returns once every job posted to this lane so far has ended.
    void wait() const;

   private:
    friend class Executor;
    struct State;
    Lane(Executor& owner, std::shared_ptr<State> state) : owner_(&owner), state_(std::move(state)) {}
    Executor* owner_;
    std::shared_ptr<State> state_;
  };
  Lane make_lane();

  // Runs what is queued and joins the workers, as the notes at the top describe, and returns
  // once they have ended. A second call does nothing.
  void shutdown();

  // True once nothing is queued or running; false if that takes longer than `timeout`.
  bool wait_idle(std::chrono::steady_clock::duration timeout);

  // Stops within a bound, for the process's end: runs what it has until `until`, then drops
  // what has not started and every later post. True if nothing ran by then: the workers are
  // joined. False if a job still runs: its worker is left to end with the process, so the
  // executor must then never be destroyed.
  bool stop_by(std::chrono::steady_clock::time_point until);

  // The process's executor for blocking work off the UI and connection threads
  // ("korvane-background", four workers), one of the process's executors (below).
  static Executor& shared();
  // A new executor for the process, kept for its whole life, that the owner of the
  // process's executors stops with the others. Callers keep the reference they get.
  static Executor& for_process(std::string role, unsigned threads);
  // Lets an executor go without waiting for it: from now on it drops what is posted, its
  // workers end once what is queued has run, and they are joined as soon as they have,
  // at the latest by the owner of the process's executors. For an owner on the UI thread
  // whose jobs may wait on a slow peer.
  static void retire(std::shared_ptr<Executor> executor);

 private:
  void enqueue(std::shared_ptr<Lane::State> lane);  // under mutex_
  // Drops later posts and lets the workers end once the queue is empty; shutdown joins them.
  void close();
  // Closed, with no job queued or running: joining its workers waits for nothing.
  bool drained_after_close();
  void run();

  const std::string role_;
  const unsigned max_threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::shared_ptr<Lane::State>> ready_;  // lanes with a job to start, each once
  std::size_t waiting_ = 0;                         // workers waiting for work
  std::size_t running_ = 0;
  bool stopping_ = false;
  bool closed_ = false;    // shut down: posts are dropped
  bool dropping_ = false;  // stopped by a bound: queued jobs are dropped, not run
  std::vector<std::thread> threads_;
};

// The workers of one owner whose jobs may wait on a slow peer (a request with its time
// limit): the owner's end does not wait for them but retires them (Executor::retire), so
// that what still runs ends before the owner of the process's executors returns. Its jobs
// hold what they use by value or weakly, since they may outlive the owner.
class RetiringExecutor {
 public:
  RetiringExecutor(std::string role, unsigned threads);
  RetiringExecutor(RetiringExecutor&& other) noexcept = default;
  RetiringExecutor& operator=(RetiringExecutor&& other) noexcept;
  ~RetiringExecutor();

  // As Executor::post; dropped once the owner has gone.
  void post(Executor::Job job);

 private:
  std::shared_ptr<Executor> executor_;
};

// The owner of the process's executors (shared() and those for_process made): its
// shutdown, or its end, stops them one after the other (Executor::stop_by), the retired
// ones first and then the others, the last made first, so that a job of a later one may
// still post to an earlier one. It waits 3 s in all: then what has not started is dropped,
// and a job still running (a file call on a dead mount) is left to end with the process.
// The program's main holds one from its first line, since jobs are posted before the
// window and its shell exist and may still run for what their end leaves running (closing
// sessions, a keychain read on a prompt), and ends it once those have ended, before the
// toolkit that jobs use; the test mains hold one too. Without an owner they stop only as
// the process exits.
class ProcessExecutors {
 public:
  ProcessExecutors() = default;
  ProcessExecutors(const ProcessExecutors&) = delete;
  ProcessExecutors& operator=(const ProcessExecutors&) = delete;
  ~ProcessExecutors();
  // Stops every one of them and returns once all have stopped. A second call does nothing.
  void shutdown();
};

}  // namespace korvane::base
