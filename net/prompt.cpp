#include "net/prompt.h"

#include <atomic>

#include "net/timed_step.h"

namespace korvane::net {
namespace {

std::atomic<std::uint64_t> next_prompt_id{0};

}  // namespace

std::optional<std::string>& jump_host_of(ConnectionPrompt& prompt) {
  return std::visit([](auto& p) -> std::optional<std::string>& { return p.jump_host; }, prompt);
}

std::shared_ptr<base::OneShot<PromptAnswer>> PendingReplies::add(std::uint64_t id) {
  auto slot = std::make_shared<base::OneShot<PromptAnswer>>();
  std::lock_guard lock(mutex_);
  auto& entry = slots_[id];
  if (entry) entry->close();
  entry = slot;
  return slot;
}

void PendingReplies::remove(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  slots_.erase(id);
}

void PendingReplies::complete(std::uint64_t id, PromptAnswer answer) {
  std::shared_ptr<base::OneShot<PromptAnswer>> slot;
  {
    std::lock_guard lock(mutex_);
    auto it = slots_.find(id);
    if (it == slots_.end()) return;  // the answer's secrets are wiped as it goes
    slot = std::move(it->second);
    slots_.erase(it);
  }
  slot->send(std::move(answer));
}

void PendingReplies::clear() {
  std::lock_guard lock(mutex_);
  for (auto& [id, slot] : slots_) slot->close();
  slots_.clear();
}

std::shared_ptr<Prompter> new_client_handler(PromptSink sink, base::CancelReceiver cancel) {
  return std::make_shared<Prompter>(std::move(sink), std::move(cancel));
}

void complete_pending_reply(Prompter& prompter, std::uint64_t id, PromptAnswer answer) {
  prompter.pending_replies.complete(id, std::move(answer));
}

void clear_pending_replies(Prompter& prompter) {
  prompter.pending_replies.clear();
}

asio::awaitable<Result<PromptAnswer>> prompt_exchange(ConnectionTask& task, ConnectionPrompt prompt) {
  Prompter& prompter = task.prompter();
  const std::uint64_t id = next_prompt_id.fetch_add(1) + 1;
  auto slot = prompter.pending_replies.add(id);
  task.set_waiting(true);
  Result<PromptAnswer> outcome = std::unexpected(Error(ConnectError{ConnectError::Kind::ViewClosed}));
  bool taken = prompter.prompt_sink && prompter.prompt_sink(prompt, id);
  if (taken) {
    auto wake = co_await task.wait_source(*slot);
    if (wake == ConnectionTask::Wake::Cancelled) {
      outcome = std::unexpected(cancelled_error());
    } else if (auto answer = slot->take()) {
      outcome = std::move(*answer);
    } else {
      outcome = std::unexpected(Error(ConnectError{ConnectError::Kind::PromptCancelled}));
    }
  }
  prompter.pending_replies.remove(id);
  task.set_waiting(false);
  co_return outcome;
}

}  // namespace korvane::net
