/*
 * Two background workers serve the test thread: an async task runs the transport, while a
 * collector thread moves what it sends into seen_. The test issues commands through commands_ and
 * inspects copies or counts of seen_, with mutex_ guarding that list. The run's outcome travels
 * separately, through a future.
 */
#pragma once

// Runs one TransportRun on a thread of its own, as the engine's transport thread does,
// and keeps every event it sends, so that transport tests read the seam directly.

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "terminal/transport.h"
#include "testsupport/wait.h"

namespace korvane::terminal::testing {

class RunHarness {
 public:
  explicit RunHarness(std::unique_ptr<TransportRun> run, TerminalSize size = {}) : run_(std::move(run)) {
    auto [ctx, crx] = make_command_queue();
    auto [etx, erx] = make_event_channel();
    commands_ = std::move(ctx);
    events_ = std::move(erx);
    // The lambda is mutable so that both channel ends can be moved on into run(), leaving the
    // harness no event sender of its own.
    result_ = std::async(std::launch::async, [this, size, crx = std::move(crx), etx = std::move(etx)]() mutable {
      return run_->run(size, std::move(crx), std::move(etx));
    });
    collector_ = std::thread([this] {
      // The lock is taken only after recv() returns, so waiting for an event never blocks the
      // test's queries.
      while (auto e = events_.recv()) {
        std::lock_guard lock(mutex_);
        seen_.push_back(std::move(*e));
      }
      std::lock_guard lock(mutex_);
      ended_ = true;
    });
  }
  ~RunHarness() {
    // Dropping the sender tells the run its terminal is gone; the wait has no limit, so a run that
    // ignores this hangs here. The join must precede member destruction, because mutex_ and seen_
    // are destroyed before collector_.
    commands_ = {};
    if (result_.valid()) result_.wait();
    events_.close();
    collector_.join();
  }

  void send(TransportCommand c) { commands_.send(std::move(c)); }
  void type(std::string bytes) { send(command::Input{std::move(bytes)}); }
  // Drops the command sender, as a terminal that goes away does.
  void drop_commands() { commands_ = {}; }

  // Waits for the run to return.
  std::optional<std::expected<void, TransportError>> result(
      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    if (!result_.valid()) return final_;
    if (result_.wait_for(limit) != std::future_status::ready) return std::nullopt;
    // get() leaves the future invalid, so the outcome is kept for later calls.
    final_ = result_.get();
    return final_;
  }

  std::vector<TransportEvent> events() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // Every Output so far, joined.
  std::string output() {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& e : seen_)
      if (auto* o = std::get_if<event::Output>(&e)) out += o->bytes;
    return out;
  }
  template <class E>
  std::size_t count() {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& e : seen_) n += std::holds_alternative<E>(e);
    return n;
  }
  bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return testsupport::wait_until(done, limit, std::chrono::milliseconds(5));
  }
  bool shows(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // Searching the joined output also finds text split across chunks.
    return wait_for([&] { return output().find(text) != std::string::npos; }, limit);
  }

 private:
  std::unique_ptr<TransportRun> run_;
  CommandSender commands_;
  EventReceiver events_;
  std::future<std::expected<void, TransportError>> result_;
  std::optional<std::expected<void, TransportError>> final_;
  std::thread collector_;
  std::mutex mutex_;
  std::vector<TransportEvent> seen_;
  bool ended_ = false;
};

}  // namespace korvane::terminal::testing
