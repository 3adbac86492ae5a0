#pragma once

// For tests that drive sessions: the assistant's runtime on a thread of its own, and a
// panel that takes a session's events as its wake hook says they are there.
//
//   Runtime runtime;
//   Panel panel(start_session(runtime.executor(), settings, services));
//   auto opened = std::get<event::Opened>(panel.next());
//   panel.send(request::Message{...});
//   auto events = panel.turn();   // up to the turn's end

#include <gtest/gtest.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "assistant/session.h"
#include "base/thread_name.h"
#include "testsupport/wait.h"

namespace korvane::assistant::testing {

using namespace std::chrono_literals;

inline constexpr const char* kEventNames[] = {"Opened",         "MessageAdded",  "RequestStarted",    "TextDelta",
                                              "ReasoningDelta", "CallRequested", "CallStatusChanged", "RetryScheduled",
                                              "UsageReported",  "OutputTrimmed", "ApprovalChanged",   "TurnFinished",
                                              "TurnFailed"};

// The assistant's runtime: one thread running the sessions.
class Runtime {
 public:
  Runtime()
      : thread_([this] {
          base::set_thread_name("assistant");
          io_.run();
        }) {}
  ~Runtime() {
    guard_.reset();
    if (!testsupport::wait_until([&] { return io_.stopped(); }, 10s)) io_.stop();
    thread_.join();
  }
  asio::any_io_executor executor() { return io_.get_executor(); }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_{io_.get_executor()};
  std::thread thread_;
};

// The panel's side: takes events as the wake hook says they are there.
class Panel {
 public:
  // The hook may run on the session's thread after the panel is gone: it holds what it needs.
  explicit Panel(SessionHandle handle) : handle_(std::move(handle)) {
    handle_->events().set_wake([wake = wake_] {
      std::lock_guard lock(wake->mutex);
      wake->woken = true;
      wake->cv.notify_all();
    });
  }

  bool send(SessionRequest r) { return handle_->send(std::move(r)); }
  void drop() { handle_.reset(); }
  EventQueue& queue() { return *queue_; }

  // The next event; fails the test after 10 s.
  SessionEvent next() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      if (auto e = queue_->take()) {
        log_.push_back(kEventNames[e->index()]);
        return std::move(*e);
      }
      std::unique_lock lock(wake_->mutex);
      // Events posted before the hook was set raise no wake; look again now and then.
      wake_->cv.wait_for(lock, 50ms, [&] { return wake_->woken; });
      wake_->woken = false;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "no event came; seen so far: " << seen();
        return event::TurnFailed{failure::ConversationGone{}};
      }
    }
  }
  template <class E>
  E until() {
    for (int i = 0; i < 10000; ++i) {
      auto e = next();
      if (auto* wanted = std::get_if<E>(&e)) return std::move(*wanted);
      if (std::holds_alternative<event::TurnFailed>(e) && !std::is_same_v<E, event::TurnFailed>) {
        ADD_FAILURE() << "the turn failed; seen: " << seen();
        return E{};
      }
    }
    return E{};
  }
  // Events up to and including the turn's end.
  std::vector<SessionEvent> turn() {
    std::vector<SessionEvent> out;
    for (;;) {
      out.push_back(next());
      if (std::holds_alternative<event::TurnFinished>(out.back()) ||
          (std::holds_alternative<event::TurnFailed>(out.back()) &&
           !std::holds_alternative<failure::Store>(std::get<event::TurnFailed>(out.back()).failure)))
        return out;
    }
  }
  std::string seen() const {
    std::string s;
    for (const auto& n : log_) s += n + std::string(" ");
    return s;
  }
  void clear_log() { log_.clear(); }

 private:
  struct Wake {
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;
  };
  std::shared_ptr<Wake> wake_ = std::make_shared<Wake>();
  std::optional<SessionHandle> handle_;
  std::shared_ptr<EventQueue> queue_ = handle_->shared_events();
  std::vector<std::string> log_;
};

}  // namespace korvane::assistant::testing
