/*
 * Passes changes from submitting threads to whoever calls take(), holding each submitter until it
 * has a reply or a refusal. submit() queues the change with the sending end of a channel, runs the
 * waker and waits on the receiving end. One mutex guards the queue, ticket counter and waker, and
 * is never held during that wait.
 */
#include "cli/changes.h"

#include <algorithm>

#include "cli/reply.h"
#include "i18n/i18n.h"

namespace korvane::cli {
namespace {

std::string refusal(const char* key) {
  return write_cli_reply(CliError{CliErrorCode::ConnectFailed, i18n::localize(key).toStdString()});
}

}  // namespace

void CliChangeQueue::set_waker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

std::string CliChangeQueue::submit(CliChange change) {
  auto [sender, receiver] = base::make_channel<std::string>(1);
  std::uint64_t ticket = 0;
  std::function<void()> waker;
  std::chrono::steady_clock::time_point deadline;
  {
    std::lock_guard lock(mutex_);
    ticket = next_ticket_++;
    queue_.push_back({std::move(change), std::move(sender), ticket});
    waker = waker_;
    deadline = std::chrono::steady_clock::now() + limit_;
  }
  // Runs without the mutex, so a waker may itself call take() without deadlocking.
  if (waker) waker();
  auto reply = receiver.recv_until(deadline);
  if (reply) return std::move(*reply);
  if (reply.error() == base::RecvError::Empty) {
    std::unique_lock lock(mutex_);
    // A ticket still queued was not taken; erasing it under the lock means a change reported as
    // timed out cannot be taken later.
    auto found = std::ranges::find(queue_, ticket, &PendingChange::ticket);
    if (found != queue_.end()) {
      queue_.erase(found);
      return refusal("cli.server.change_timed_out");
    }
    lock.unlock();
    // Taken in time: its outcome is awaited however long the change takes.
    reply = receiver.recv_until(std::nullopt);
    if (reply) return std::move(*reply);
  }
  return refusal("cli.server.closed_during_change");
}

std::optional<PendingChange> CliChangeQueue::take() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  PendingChange first = std::move(queue_.front());
  queue_.pop_front();
  return first;
}

void CliChangeQueue::answer_all(const std::string& reply) {
  std::deque<PendingChange> waiting;
  {
    std::lock_guard lock(mutex_);
    waiting.swap(queue_);
  }
  for (auto& pending : waiting) pending.reply.send(reply);
}

void CliChangeQueue::release_all() {
  std::deque<PendingChange> waiting;
  // Locked after waiting is declared, so the mutex is released before the dropped entries are
  // destroyed.
  std::lock_guard lock(mutex_);
  waiting.swap(queue_);
}

}  // namespace korvane::cli
