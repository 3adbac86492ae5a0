#pragma once

// What crosses between the forward manager on the UI thread and the worker thread
// of one running forward: the copy of the forward it runs, the commands and events on
// its two unbounded channels, and the host-key marks that its connections share.

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "forward/errors.h"
#include "hosts/model/records.h"
#include "ssh/connection/connect_plan.h"
#include "ssh/connection/connect_request.h"
#include "ssh/connection/keepalive.h"
#include "ssh/connection/timed_step.h"
#include "ssh/prompt.h"

namespace korvane::forward {

using Delays = std::vector<std::chrono::milliseconds>;

// The limits of a running forward; tests shorten them.
struct ForwardTimings {
  ssh::Duration channel_open = std::chrono::seconds(15);
  ssh::Duration socks_handshake = std::chrono::seconds(10);
  ssh::Duration local_connect = std::chrono::seconds(10);  // a remote forward's destination here
  ssh::Duration reconnect_attempt = std::chrono::seconds(20);
  ssh::Duration stop_sequence = std::chrono::seconds(2);
  ssh::Duration count_tick = std::chrono::milliseconds(250);
  ssh::Duration accept_retry = std::chrono::milliseconds(100);
  ssh::Timings steps;
  ssh::KeepalivePings keepalive;
};

namespace command {
struct Reply {
  std::uint64_t id = 0;
  ssh::PromptAnswer answer;
};
struct Stop {};
}  // namespace command
using WorkerCommand = std::variant<command::Reply, command::Stop>;

namespace event {
struct Connecting {};
struct Prompt {
  ssh::ConnectionPrompt prompt;
  std::uint64_t id = 0;
};
struct Running {};
struct Connections {
  std::uint64_t count = 0;
};
struct Notice {
  std::string text;
};
struct Reconnecting {
  std::uint64_t attempt = 0;
  std::uint64_t of = 0;
  std::chrono::milliseconds delay{0};
};
// The two final events: a worker sends at most one of them, and nothing after it.
struct Failed {
  FailureText reason;
};
struct Stopped {};
}  // namespace event
using WorkerEvent = std::variant<event::Connecting, event::Prompt, event::Running, event::Connections, event::Notice,
                                 event::Reconnecting, event::Failed, event::Stopped>;

using CommandReceiver = base::Receiver<WorkerCommand>;

// Tells the manager on the UI thread that a worker's events wait: the first event after
// a drain posts one wake-up, the rest of the burst rides on it, so an idle window
// wakes for nothing.
class Doorbell {
 public:
  // `post` may be called from any thread.
  explicit Doorbell(std::function<void()> post) : post_(std::move(post)) {}
  void ring() {
    if (!rung_.exchange(true)) post_();
  }
  // Called before the drain reads, so that an event queued after its last look rings
  // again.
  void rearm() { rung_.store(false); }

 private:
  std::function<void()> post_;
  std::atomic<bool> rung_{false};
};

// The worker's end of its events channel; every event sent rings the doorbell, if any.
class EventSender {
 public:
  EventSender() = default;
  explicit EventSender(base::Sender<WorkerEvent> sender, std::shared_ptr<Doorbell> bell = nullptr)
      : sender_(std::move(sender)), bell_(std::move(bell)) {}
  bool send(WorkerEvent event) {
    const bool sent = sender_.send(std::move(event));
    ring();
    return sent;
  }
  std::expected<void, base::SendError> try_send(WorkerEvent& event) {
    auto sent = sender_.try_send(event);
    ring();
    return sent;
  }

 private:
  void ring() const {
    if (bell_) bell_->ring();
  }
  base::Sender<WorkerEvent> sender_;
  std::shared_ptr<Doorbell> bell_;
};

// What the question callbacks saw of the server's host key; nothing clears them.
class HostKeyMarks {
 public:
  struct Seen {
    bool unknown_key = false;
    bool key_changed = false;
  };
  void mark_unknown() {
    std::lock_guard lock(mutex_);
    seen_.unknown_key = true;
  }
  void mark_changed() {
    std::lock_guard lock(mutex_);
    seen_.key_changed = true;
  }
  Seen read() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  mutable std::mutex mutex_;
  Seen seen_;
};

// One forward as its worker runs it, copied at the start so that later edits of the
// records leave a running worker alone.
struct ForwardRun {
  ssh::ConnectionContext context;
  ssh::ConnectPlan plan;
  hosts::ForwardKind kind = hosts::ForwardKind::Local;
  std::string bind_host;
  std::uint16_t bind_port = 0;
  std::optional<std::string> target_host;  // none for a dynamic forward
  std::uint16_t target_port = 0;
  std::shared_ptr<const Delays> delays;
  ForwardTimings timings;
};

ForwardRun make_forward_run(const hosts::Forward& forward, const ssh::ConnectPlan& plan,
                            const ssh::ConnectionContext& context, std::shared_ptr<const Delays> delays);

}  // namespace korvane::forward
