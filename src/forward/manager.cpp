/*
 * Runs each started forward on a thread of its own and keeps the state that the window shows.
 * Commands go to a worker through one channel and events come back through another; the worker's
 * bell posts a call to drain, which reads the events and updates the maps. The maps have no lock,
 * so the manager's methods belong on the thread where posted calls run. An id has at most one
 * worker: a restart stops the old one, and its successor starts only when the old one has ended.
 * Handlers receive events that say what happened, observers only learn that something changed.
 */
#include "forward/manager.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include "base/thread_name.h"
#include "forward/errors.h"
#include "hosts/target/connection_target.h"
#include "i18n/lookup.h"

namespace korvane::forward {
namespace {

// One limit for all workers together when the manager is destroyed, not for each.
constexpr auto kJoinLimit = std::chrono::seconds(3);

bool is_final(const WorkerEvent& event) {
  return std::holds_alternative<event::Failed>(event) || std::holds_alternative<event::Stopped>(event);
}

}  // namespace

// A forward waiting between two attempts counts as active too.
bool is_active(const ForwardStatus& status) {
  return std::holds_alternative<status::Connecting>(status) || std::holds_alternative<status::Running>(status) ||
         std::holds_alternative<status::Reconnecting>(status);
}

std::string status_text(const ForwardStatus& status) {
  if (std::holds_alternative<status::Stopped>(status)) return forward_text("forward.status.stopped");
  if (std::holds_alternative<status::Connecting>(status)) return forward_text("forward.status.connecting");
  if (const auto* running = std::get_if<status::Running>(&status)) {
    if (running->connections == 0) return forward_text("forward.status.running");
    const auto locale = i18n::locale_name(i18n::current_locale_value());
    // The plural form depends on both the locale and the count; zero was handled above by a text
    // without a number.
    const auto key = i18n::plural_key_in(locale, "forward.status.running_with", running->connections);
    return forward_text(key, {{"count", std::to_string(running->connections)}});
  }
  if (const auto* again = std::get_if<status::Reconnecting>(&status)) {
    return forward_text("forward.status.reconnecting",
                        {{"attempt", std::to_string(again->attempt)}, {"of", std::to_string(again->of)}});
  }
  // Failed is the only alternative left here, so std::get cannot throw.
  return forward_text("forward.status.failed", {{"reason", std::get<status::Failed>(status).reason.shown()}});
}

ForwardManager::ForwardManager(std::function<const hosts::HostData&()> data,
                               std::shared_ptr<const ForwardLauncher> launcher, UiPost post)
    : data_(std::move(data)),
      launcher_(std::move(launcher)),
      post_(std::move(post)),
      self_(std::make_shared<ForwardManager*>(this)) {}

// Clearing the shared pointer first turns any drain that is already posted into a no-op.
ForwardManager::~ForwardManager() {
  *self_ = nullptr;
  // Every worker is told to stop before any is waited for, so they wind down at the same time. If
  // the first then takes two seconds, the others still have one left.
  for (auto& [id, entry] : workers_) {
    WorkerCommand stop = command::Stop{};
    (void)entry.commands.try_send(stop);
  }
  const auto deadline = std::chrono::steady_clock::now() + kJoinLimit;
  for (auto& [id, entry] : workers_) {
    bool ended = false;
    while (!ended) {
      auto got = entry.events.recv_until(deadline);
      if (!got) {
        // A closed channel means the worker has dropped its sender, so the thread can be joined; a
        // timeout leaves ended false.
        ended = got.error() == base::RecvError::Closed;
        break;
      }
      ended = is_final(*got);
    }
    // A final event is the worker's last act; a thread that missed the limit is left, as it
    // holds its run, channels and bell by value and reaches the manager only weakly.
    if (ended) {
      entry.thread.join();
    } else {
      entry.thread.detach();
    }
  }
}

void ForwardManager::start_auto_forwards() {
  // The ids are copied first because start_forward calls handlers and observers, which might
  // change the records being walked.
  std::vector<hosts::Id> ids;
  for (const auto& forward : data_().forwards)
    if (forward.auto_start) ids.push_back(forward.id);
  for (hosts::Id id : ids) start_forward(id);
}

void ForwardManager::start_forward(hosts::Id id) {
  // A worker still stopping is only marked, and end_worker starts the new one when it has ended. A
  // worker that is live or already restarting needs nothing.
  if (auto it = workers_.find(id); it != workers_.end()) {
    if (it->second.phase != Phase::Stopping) return;
    it->second.phase = Phase::Restarting;
    changed(id);
    return;
  }
  if (!launcher_) return;  // a window built without connections
  const auto& data = data_();
  const auto record = std::ranges::find(data.forwards, id, &hosts::Forward::id);
  if (record == data.forwards.end()) return;
  const hosts::Host* host = data.find_host(record->host_id);
  auto target = host ? hosts::ssh_target_of(data, *host) : std::nullopt;
  if (!target) {
    // Said, not swallowed: the switch would otherwise flip back without a word.
    record_failure(id, forward_failure("forward.error.host_gone"));
    return;
  }
  WorkerBody body = launcher_->make_run(*record, *target);
  auto [command_tx, command_rx] = base::make_channel<WorkerCommand>(base::kUnbounded);
  auto [event_tx, event_rx] = base::make_channel<WorkerEvent>(base::kUnbounded);
  // What the previous run left behind must not show beside the new one.
  failures_.erase(id);
  notices_.erase(id);
  // The bell can ring from the worker's thread after the manager is gone, so the posted call gets
  // only a weak pointer and checks both it and the address it holds.
  std::weak_ptr<ForwardManager*> weak = self_;
  auto bell = std::make_shared<Doorbell>([post = post_, weak] {
    post([weak] {
      if (auto self = weak.lock(); self && *self) (*self)->drain();
    });
  });
  WorkerEntry entry;
  // std::thread throws when the system cannot create a thread. The entry is not in the map yet, so
  // the forward simply shows as failed.
  try {
    entry.thread = std::thread([body = std::move(body), commands = std::move(command_rx),
                                events = EventSender(std::move(event_tx), bell), bell]() mutable {
      base::set_thread_name("forward");
      body(std::move(commands), std::move(events));
      bell->ring();  // also when the body ended without its final event
    });
  } catch (const std::system_error& e) {
    record_failure(id, forward_failure("forward.error.start_failed", {{"error", e.what()}}));
    return;
  }
  entry.commands = std::move(command_tx);
  entry.events = std::move(event_rx);
  entry.bell = std::move(bell);
  // Ids stay the same over restarts, so the generation tells a forward's workers apart.
  entry.generation = next_generation_++;
  entry.host = record->host_id;
  // The entry goes in before the change is announced, so that a handler asking for the status
  // finds it.
  workers_.emplace(id, std::move(entry));
  changed(id);
}

// Sends only in the Live phase, since the other phases are entered after a stop was sent. Callers
// must therefore call this before they change the phase.
void ForwardManager::send_stop(WorkerEntry& entry) {
  WorkerCommand stop = command::Stop{};
  if (entry.phase == Phase::Live) (void)entry.commands.try_send(stop);
}

// The status reads Stopped at once, but the entry stays until the worker's end has been drained.
void ForwardManager::stop_forward(hosts::Id id) {
  failures_.erase(id);
  notices_.erase(id);
  if (auto it = workers_.find(id); it != workers_.end()) {
    send_stop(it->second);
    it->second.phase = Phase::Stopping;
  }
  changed(id);
}

void ForwardManager::restart_forward(hosts::Id id) {
  auto it = workers_.find(id);
  // A forward that is being stopped stays stopped; only start_forward turns that into a restart.
  if (it == workers_.end() || it->second.phase == Phase::Stopping) return;
  send_stop(it->second);
  it->second.phase = Phase::Restarting;
  notices_.erase(id);
  changed(id);
}

void ForwardManager::answer_prompt(hosts::Id id, std::uint64_t generation, std::uint64_t request_id,
                                   ssh::PromptAnswer answer) {
  auto it = workers_.find(id);
  // An answer to a question from an earlier worker is dropped: if generation 4 asked and
  // generation 5 now runs, its request id might name a different question.
  if (it == workers_.end() || it->second.generation != generation || it->second.phase != Phase::Live) return;
  WorkerCommand reply = command::Reply{request_id, std::move(answer)};
  (void)it->second.commands.try_send(reply);
}

// Drops the state of forwards whose records were deleted. The ids are gathered first, as the
// second loop erases entries and calls handlers.
void ForwardManager::prune() {
  const auto& forwards = data_().forwards;
  auto gone = [&](hosts::Id id) { return std::ranges::find(forwards, id, &hosts::Forward::id) == forwards.end(); };
  std::vector<hosts::Id> ids;
  for (const auto& [id, entry] : workers_)
    if (gone(id)) ids.push_back(id);
  // An id that also has a worker is already in the list, so it is not announced twice.
  for (const auto& [id, reason] : failures_)
    if (gone(id) && !workers_.contains(id)) ids.push_back(id);
  for (hosts::Id id : ids) {
    failures_.erase(id);
    notices_.erase(id);
    if (auto it = workers_.find(id); it != workers_.end()) {
      send_stop(it->second);
      it->second.phase = Phase::Stopping;
    }
    changed(id);
  }
}

// The phase outranks what the worker last reported, so a stop or restart shows immediately. A
// recorded failure counts only while there is no worker.
ForwardStatus ForwardManager::status(hosts::Id id) const {
  if (auto it = workers_.find(id); it != workers_.end()) {
    switch (it->second.phase) {
      case Phase::Stopping: return status::Stopped{};
      case Phase::Restarting: return status::Connecting{};
      case Phase::Live: return it->second.status;
    }
  }
  if (auto it = failures_.find(id); it != failures_.end()) return status::Failed{it->second};
  return status::Stopped{};
}

const std::string* ForwardManager::notice(hosts::Id id) const {
  auto it = notices_.find(id);
  return it == notices_.end() ? nullptr : &it->second;
}

std::optional<std::uint64_t> ForwardManager::live_generation(hosts::Id id) const {
  auto it = workers_.find(id);
  if (it == workers_.end() || it->second.phase != Phase::Live) return std::nullopt;
  return it->second.generation;
}

std::size_t ForwardManager::active_count() const {
  // Counting through status() leaves out workers that are stopping and includes those about to
  // restart.
  return static_cast<std::size_t>(
      std::ranges::count_if(workers_, [&](const auto& pair) { return is_active(status(pair.first)); }));
}

void ForwardManager::drain() {
  // Draining may erase a worker or, on a restart, insert one, so the map itself cannot be walked
  // here.
  std::vector<hosts::Id> ids;
  for (const auto& [id, entry] : workers_) ids.push_back(id);
  for (hosts::Id id : ids) drain_worker(id);
}

void ForwardManager::drain_worker(hosts::Id id) {
  for (;;) {
    // Looked up anew on each round, because handling the previous event may have removed or
    // replaced the entry.
    auto it = workers_.find(id);
    if (it == workers_.end()) return;
    WorkerEntry& entry = it->second;
    // Rearming before the read lets an event that arrives just after an empty read ring again; the
    // other way round it could sit unnoticed.
    entry.bell->rearm();
    auto got = entry.events.try_recv();
    if (!got) {
      // The channel closed without a final event, so the worker ended without giving a reason and
      // a general one is used.
      if (got.error() == base::RecvError::Closed) end_worker(id, forward_failure("forward.error.ended"));
      return;
    }
    if (entry.phase == Phase::Live) {
      handle_live(id, entry, std::move(*got));
    } else if (is_final(*got)) {
      end_worker(id, std::nullopt);
    }
  }
}

void ForwardManager::handle_live(hosts::Id id, WorkerEntry& entry, WorkerEvent event) {
  auto set_status = [&](ForwardStatus next) {
    // An equal status is not announced again.
    if (entry.status == next) return;
    entry.status = std::move(next);
    changed(id);
  };
  if (std::holds_alternative<event::Connecting>(event)) {
    set_status(status::Connecting{});
  } else if (auto* prompt = std::get_if<event::Prompt>(&event)) {
    emit(manager_event::Prompt{std::move(prompt->prompt), prompt->id, id, entry.host, entry.generation});
  } else if (std::holds_alternative<event::Running>(event)) {
    set_status(status::Running{0});
  } else if (const auto* count = std::get_if<event::Connections>(&event)) {
    // A count that arrives in another state, such as Reconnecting, is dropped. Observers are told,
    // but no Changed event goes out for a mere count.
    if (auto* running = std::get_if<status::Running>(&entry.status)) {
      running->connections = count->count;
      notify();
    }
  } else if (auto* notice = std::get_if<event::Notice>(&event)) {
    notices_[id] = std::move(notice->text);
    notify();
  } else if (const auto* again = std::get_if<event::Reconnecting>(&event)) {
    set_status(status::Reconnecting{again->attempt, again->of});
  } else if (auto* failed = std::get_if<event::Failed>(&event)) {
    // end_worker destroys the entry, so nothing after this call may use it.
    end_worker(id, std::move(failed->reason));
  } else {
    // Stopped is what remains: an end without a reason, which shows as stopped and not as failed.
    end_worker(id, std::nullopt);
  }
}

void ForwardManager::record_failure(hosts::Id id, FailureText reason) {
  // Taken before the reason is moved into the map, since the event carries the text as well.
  const std::string shown = reason.shown();
  failures_[id] = std::move(reason);
  notices_.erase(id);
  emit(manager_event::Failed{id, shown});
  changed(id);
}

void ForwardManager::end_worker(hosts::Id id, std::optional<FailureText> reason) {
  auto it = workers_.find(id);
  if (it == workers_.end()) return;
  const Phase phase = it->second.phase;
  // The final event (or the closed channel) was the thread's last act.
  if (it->second.thread.joinable()) it->second.thread.join();
  workers_.erase(it);
  // The old entry is erased by now; otherwise start_forward would find it and return. A restart
  // goes ahead however the old worker ended.
  if (phase == Phase::Restarting) {
    start_forward(id);
  } else if (phase == Phase::Live && reason) {
    record_failure(id, std::move(*reason));
  } else {
    changed(id);
  }
}

void ForwardManager::changed(hosts::Id id) {
  emit(manager_event::Changed{id});
  notify();
}

void ForwardManager::emit(const ManagerEvent& event) {
  auto handlers = handlers_;  // a handler may subscribe or leave
  for (const auto& [key, fn] : handlers) fn(event);
}

void ForwardManager::notify() {
  // A copy for the same reason as in emit; an observer removed during the round is still called in
  // it.
  auto observers = observers_;
  for (const auto& [key, fn] : observers) fn();
}

// Observers and event handlers draw their ids from one counter, so no two subscriptions share an
// id.
ForwardManager::Subscription ForwardManager::observe(std::function<void()> fn) {
  observers_.emplace(next_subscription_, std::move(fn));
  return next_subscription_++;
}

void ForwardManager::unobserve(Subscription id) {
  observers_.erase(id);
}

ForwardManager::Subscription ForwardManager::on_event(std::function<void(const ManagerEvent&)> fn) {
  handlers_.emplace(next_subscription_, std::move(fn));
  return next_subscription_++;
}

}  // namespace korvane::forward
