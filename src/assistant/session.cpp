/*
 * Requests travel from the handle over a channel into the run_session coroutine, and its events
 * come back through a mutex-guarded queue both sides share. The queue wakes its consumer only when
 * it turns non-empty or closes, so the consumer has to take until nothing is left on each wake.
 */
#include "assistant/session.h"

#include <asio/co_spawn.hpp>
#include <exception>
#include <functional>
#include <utility>

#include "assistant/turn.h"

namespace korvane::assistant {
namespace {

// Joins `next` into `last` when both are deltas of one kind.
bool merge_delta(SessionEvent& last, SessionEvent& next) {
  if (auto* a = std::get_if<event::TextDelta>(&last))
    if (auto* b = std::get_if<event::TextDelta>(&next)) {
      a->text += b->text;
      return true;
    }
  if (auto* a = std::get_if<event::ReasoningDelta>(&last))
    if (auto* b = std::get_if<event::ReasoningDelta>(&next)) {
      a->text += b->text;
      return true;
    }
  return false;
}

}  // namespace

void EventQueue::post(SessionEvent event) {
  std::unique_lock lock(mutex_);
  // Deltas "ha" and "lf" posted to an empty queue before a take become one event "half" with a
  // single wake; a joined delta needs none, as the queue was not empty.
  if (!events_.empty() && merge_delta(events_.back(), event)) return;
  const bool was_empty = events_.empty();
  events_.push_back(std::move(event));
  if (was_empty) wake(lock);
}

std::optional<SessionEvent> EventQueue::take() {
  std::lock_guard lock(mutex_);
  if (events_.empty()) return std::nullopt;
  SessionEvent front = std::move(events_.front());
  events_.pop_front();
  return front;
}

bool EventQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void EventQueue::close() {
  std::unique_lock lock(mutex_);
  if (closed_) return;
  closed_ = true;
  wake(lock);
}

// Events already queued do not call the new hook.
void EventQueue::set_wake(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

// The hook runs outside the lock, so a consumer that takes at once does not deadlock.
void EventQueue::wake(std::unique_lock<std::mutex>& lock) {
  // Copied under the lock, as set_wake may replace the hook once the lock is released.
  auto hook = wake_;
  lock.unlock();
  if (hook) hook();
}

bool SessionHandle::send(SessionRequest request) {
  return static_cast<bool>(sender_.try_send(request));
}

SessionHandle start_session(const asio::any_io_executor& runtime, SessionSettings settings, SessionServices services,
                            std::function<void()> ended) {
  auto [sender, receiver] = base::make_channel<SessionRequest>(base::kUnbounded);
  auto events = std::make_shared<EventQueue>();
  asio::co_spawn(runtime, run_session(std::move(settings), std::move(services), std::move(receiver), events),
                 [ended = std::move(ended)](const std::exception_ptr&) {
                   // Reached after an exception from the session too, so the service's count still
                   // drops.
                   if (ended) ended();
                 });
  return SessionHandle(std::move(sender), std::move(events));
}

}  // namespace korvane::assistant
