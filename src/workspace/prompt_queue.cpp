/*
 * Feeds queued questions one by one to the show hook, with shown_ as the gate. queue() starts a
 * chain of one-shot timers for its question, a chain ends once try_show() has made an attempt or
 * found the queue empty, and submit() or cancel() empties shown_ so that a later tick can take the
 * next question. Nothing restarts a chain after an answer: those of the waiting questions are
 * still ticking.
 */
#include "workspace/prompt_queue.h"

#include <QTimer>
#include <algorithm>

namespace korvane::workspace {

PromptQueue::PromptQueue(Hooks hooks, QObject* owner) : hooks_(std::move(hooks)), owner_(owner) {}

void PromptQueue::queue(PromptOrigin origin, hosts::Id host_id, ssh::ConnectionPrompt question,
                        std::uint64_t request_id) {
  queue_.push_back({origin, host_id, std::move(question), request_id});
  schedule();
}

// Each question brings its own task, which tries every 40 ms until it made its attempt.
void PromptQueue::schedule() {
  if (!owner_) return;
  // The owner is the timer's context, so a pending tick is dropped when the owner is destroyed.
  QTimer::singleShot(kShowDelayMs, owner_, [this] {
    if (!try_show()) schedule();
  });
}

bool PromptQueue::try_show() {
  if (queue_.empty()) return true;
  if (shown_ || (hooks_.may_show && !hooks_.may_show())) return false;
  show_next();
  return true;
}

void PromptQueue::show_next() {
  while (!queue_.empty()) {
    QueuedPrompt next = std::move(queue_.front());
    queue_.pop_front();
    if (hooks_.asker_present && !hooks_.asker_present(next.origin)) continue;
    shown_ = ShownPrompt{next.origin, next.host_id, next.request_id};
    if (hooks_.show) hooks_.show(next);
    return;
  }
}

void PromptQueue::submit(const PromptOrigin& origin, std::uint64_t request_id, ssh::PromptAnswer answer) {
  if (!shown_ || !(shown_->origin == origin) || shown_->request_id != request_id) return;
  shown_.reset();
  if (hooks_.deliver) hooks_.deliver(origin, request_id, std::move(answer));
}

void PromptQueue::cancel(const PromptOrigin& origin) {
  std::erase_if(queue_, [&](const QueuedPrompt& q) { return q.origin == origin; });
  if (!shown_ || !(shown_->origin == origin)) return;
  // drop_forward(), drop_host() and prune_explorer() pass shown_->origin itself, which the reset
  // below ends, so the deliver hook gets the copy's origin.
  const ShownPrompt was = *shown_;
  // Cleared before the hooks run, so a submit() raised by the closing dialog is dropped.
  shown_.reset();
  if (hooks_.deliver) hooks_.deliver(was.origin, was.request_id, ssh::PromptAnswer::cancel());
  if (hooks_.close_dialog) hooks_.close_dialog();
}

void PromptQueue::drop_forward(std::uint64_t forward_id, std::optional<std::uint64_t> keep_run) {
  auto stale = [&](const PromptOrigin& o) {
    // With keep_run 2, run 1 is stale and run 2 stays; with none given, every run is stale.
    return o.kind == PromptOriginKind::Forward && o.key == forward_id && (!keep_run || o.connection != *keep_run);
  };
  std::erase_if(queue_, [&](const QueuedPrompt& q) { return stale(q.origin); });
  if (shown_ && stale(shown_->origin)) cancel(shown_->origin);
}

void PromptQueue::drop_host(hosts::Id host_id) {
  std::erase_if(queue_, [&](const QueuedPrompt& q) {
    return q.host_id == host_id && q.origin.kind != PromptOriginKind::Forward;
  });
  if (shown_ && shown_->host_id == host_id && shown_->origin.kind != PromptOriginKind::Forward) cancel(shown_->origin);
}

void PromptQueue::prune_explorer(std::uint64_t tab_id, std::uint64_t current_connection) {
  auto stale = [&](const PromptOrigin& o) {
    // A higher connection number than the current one counts as stale too.
    return o.kind == PromptOriginKind::Explorer && o.key == tab_id && o.connection != current_connection;
  };
  std::erase_if(queue_, [&](const QueuedPrompt& q) { return stale(q.origin); });
  if (shown_ && stale(shown_->origin)) cancel(shown_->origin);
}

}  // namespace korvane::workspace
