#pragma once

// The UI-side owner of the running forwards: one worker thread per running forward,
// the status each one reported, what the user asked of it next, and the failures and
// notices kept for the rows. The forward records stay in the hosts data and are read
// anew at every start. Everything here runs on the UI thread; workers are reached only
// through their channels, and a worker's first queued event posts one drain.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <variant>

#include "forward/errors.h"
#include "forward/messages.h"
#include "hosts/data/host_data.h"
#include "ssh/connection/connect_plan.h"
#include "ssh/prompt.h"

namespace korvane::forward {

namespace status {
struct Stopped {
  bool operator==(const Stopped&) const = default;
};
struct Connecting {
  bool operator==(const Connecting&) const = default;
};
struct Running {
  std::uint64_t connections = 0;
  bool operator==(const Running&) const = default;
};
struct Reconnecting {
  std::uint64_t attempt = 0;
  std::uint64_t of = 0;
  bool operator==(const Reconnecting&) const = default;
};
struct Failed {
  FailureText reason;
  bool operator==(const Failed&) const = default;
};
}  // namespace status
using ForwardStatus =
    std::variant<status::Stopped, status::Connecting, status::Running, status::Reconnecting, status::Failed>;

// Connecting, Running or Reconnecting: what start against stop and the counts go by.
bool is_active(const ForwardStatus& status);
// The status as a row shows it, in the calling thread's language.
std::string status_text(const ForwardStatus& status);

namespace manager_event {
// The status of that forward may have changed.
struct Changed {
  hosts::Id forward_id = 0;
};
// A question of a worker's connection, to be answered through answer_prompt.
struct Prompt {
  ssh::ConnectionPrompt prompt;
  std::uint64_t request_id = 0;
  hosts::Id forward_id = 0;
  hosts::Id host_id = 0;
  std::uint64_t generation = 0;
};
// Its reason in the language of the moment it failed.
struct Failed {
  hosts::Id forward_id = 0;
  std::string reason;
};
}  // namespace manager_event
using ManagerEvent = std::variant<manager_event::Changed, manager_event::Prompt, manager_event::Failed>;

// The body of one worker thread.
using WorkerBody = std::function<void(CommandReceiver, EventSender)>;

class ForwardLauncher {
 public:
  virtual ~ForwardLauncher() = default;
  virtual WorkerBody make_run(const hosts::Forward& forward, const ssh::ConnectPlan& target) const = 0;
};

// Runs a function later on the UI thread; callable from any thread.
using UiPost = std::function<void(std::function<void()>)>;

class ForwardManager {
 public:
  using Subscription = std::uint64_t;

  ForwardManager(std::function<const hosts::HostData&()> data, std::shared_ptr<const ForwardLauncher> launcher,
                 UiPost post);
  ForwardManager(const ForwardManager&) = delete;
  ForwardManager& operator=(const ForwardManager&) = delete;
  // Stops every worker and joins each, waiting at most 3 s in all: a thread left
  // running at exit would still use the SSH library and the catalogs being torn down.
  ~ForwardManager();

  void start_auto_forwards();
  void start_forward(hosts::Id id);
  void stop_forward(hosts::Id id);
  void restart_forward(hosts::Id id);
  void answer_prompt(hosts::Id id, std::uint64_t generation, std::uint64_t request_id, ssh::PromptAnswer answer);

  // After every change of the hosts data: forwards whose record is gone stop.
  void prune();
  // The hosts data reported that a forward's endpoints changed.
  void endpoints_changed(hosts::Id id) { restart_forward(id); }

  ForwardStatus status(hosts::Id id) const;
  // The last notice of a running forward; none when there is none.
  const std::string* notice(hosts::Id id) const;
  // The generation of the forward's worker while it runs as asked.
  std::optional<std::uint64_t> live_generation(hosts::Id id) const;
  // The forwards whose status is active (the title bar's count).
  std::size_t active_count() const;

  // Takes every queued event of every worker; the doorbells call it.
  void drain();

  // Called after every change of any status, count or notice.
  Subscription observe(std::function<void()> fn);
  void unobserve(Subscription id);
  // A handler hears every event for the rest of the manager's life.
  Subscription on_event(std::function<void(const ManagerEvent&)> fn);

 private:
  enum class Phase : std::uint8_t { Live, Stopping, Restarting };
  struct WorkerEntry {
    ForwardStatus status = status::Connecting{};
    base::Sender<WorkerCommand> commands;
    base::Receiver<WorkerEvent> events;
    std::shared_ptr<Doorbell> bell;
    std::thread thread;
    std::uint64_t generation = 0;
    hosts::Id host = 0;
    Phase phase = Phase::Live;
  };

  void drain_worker(hosts::Id id);
  void handle_live(hosts::Id id, WorkerEntry& entry, WorkerEvent event);
  void send_stop(WorkerEntry& entry);
  void record_failure(hosts::Id id, FailureText reason);
  void end_worker(hosts::Id id, std::optional<FailureText> reason);
  void changed(hosts::Id id);
  void emit(const ManagerEvent& event);
  void notify();

  std::function<const hosts::HostData&()> data_;
  std::shared_ptr<const ForwardLauncher> launcher_;
  UiPost post_;
  std::shared_ptr<ForwardManager*> self_;  // reset on destruction: late wake-ups find nothing
  std::unordered_map<hosts::Id, WorkerEntry> workers_;
  std::unordered_map<hosts::Id, FailureText> failures_;
  std::unordered_map<hosts::Id, std::string> notices_;
  std::uint64_t next_generation_ = 1;
  std::map<Subscription, std::function<void()>> observers_;
  std::map<Subscription, std::function<void(const ManagerEvent&)>> handlers_;
  Subscription next_subscription_ = 1;
};

}  // namespace korvane::forward
