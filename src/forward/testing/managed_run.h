#pragma once

// One forward started by a ForwardManager as the program starts it (its channels, thread and
// doorbell), running a ForwardRun the test made, with every event its worker sends kept on the
// way to the manager for the test to read.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/channel.h"
#include "forward/manager.h"
#include "forward/messages.h"
#include "forward/testing/ui_queue_fixture.h"
#include "forward/worker.h"
#include "hosts/data/host_data.h"

namespace korvane::forward::testing {

// The events a worker sent, in order, and whether its thread has returned.
class EventLog {
 public:
  using Clock = std::chrono::steady_clock;

  void add(const WorkerEvent& event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
    changed_.notify_all();
  }
  void end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  // The event at `index` once it came; none when the worker returned first or `deadline` passed.
  std::optional<WorkerEvent> at(std::size_t index, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [&] { return index < events_.size() || ended_; });
    if (index < events_.size()) return events_[index];
    return std::nullopt;
  }
  bool wait_ended(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return ended_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<WorkerEvent> events_;
  bool ended_ = false;
};

// Runs the test's ForwardRun, once, for the forward the manager starts, passing each event on.
class LoggingLauncher final : public ForwardLauncher {
 public:
  LoggingLauncher(ForwardRun run, std::shared_ptr<EventLog> log)
      : run_(std::make_shared<ForwardRun>(std::move(run))), log_(std::move(log)) {}
  WorkerBody make_run(const hosts::Forward&, const ssh::ConnectPlan&) const override {
    return [run = run_, log = log_](CommandReceiver commands, EventSender to_manager) {
      auto [sender, events] = base::make_channel<WorkerEvent>(base::kUnbounded);
      std::thread relay([&events, &to_manager, &log] {
        while (auto event = events.recv()) {
          log->add(*event);
          to_manager.send(std::move(*event));
        }
      });
      run_forward_worker(std::move(*run), std::move(commands), EventSender(std::move(sender)));
      relay.join();
      log->end();
    };
  }

 private:
  std::shared_ptr<ForwardRun> run_;
  std::shared_ptr<EventLog> log_;
};

class ManagedRun {
 public:
  using Clock = EventLog::Clock;
  static constexpr hosts::Id kForward = 1;

  explicit ManagedRun(ForwardRun run)
      : launcher_(std::make_shared<LoggingLauncher>(std::move(run), log_)),
        manager_([this]() -> const hosts::HostData& { return data_; }, launcher_, ui_.poster()) {
    manager_.start_forward(kForward);
  }
  ManagedRun(const ManagedRun&) = delete;
  ManagedRun& operator=(const ManagedRun&) = delete;

  // Whether the manager started a worker.
  bool started() const { return manager_.live_generation(kForward).has_value(); }
  // The event at `index` of what the worker sent; the manager takes what came meanwhile.
  std::optional<WorkerEvent> event(std::size_t index, Clock::time_point deadline) {
    auto got = log_->at(index, deadline);
    pump();
    return got;
  }
  // Answers a question of the running worker, as the user's answer reaches it.
  void answer(std::uint64_t request, ssh::PromptAnswer answer) {
    pump();
    if (auto generation = manager_.live_generation(kForward))
      manager_.answer_prompt(kForward, *generation, request, std::move(answer));
  }
  // The user's stop; true once the worker returned within `limit`.
  bool stop(Clock::duration limit) {
    manager_.stop_forward(kForward);
    const bool ended = log_->wait_ended(Clock::now() + limit);
    pump();
    return ended;
  }
  ForwardManager& manager() { return manager_; }
  void pump() { ui_.run(std::chrono::milliseconds(0)); }

 private:
  static hosts::HostData one_forward() {
    hosts::HostData data;
    hosts::Host host;
    host.id = 1;
    host.address = "127.0.0.1";
    data.hosts.push_back(host);
    hosts::Forward forward;
    forward.id = kForward;
    forward.host_id = host.id;
    data.forwards.push_back(forward);
    return data;
  }

  std::shared_ptr<EventLog> log_ = std::make_shared<EventLog>();
  hosts::HostData data_ = one_forward();
  UiQueue ui_;
  std::shared_ptr<LoggingLauncher> launcher_;
  ForwardManager manager_;  // last: it stops and joins its worker first
};

}  // namespace korvane::forward::testing
