#include "tool_panel/read_loop.h"

#include <QTimer>
#include <algorithm>

#include "base/executor.h"
#include "ui/dispatcher.h"

namespace korvane::tool_panel {

ReadLoop::ReadLoop(QObject* owner, terminal::RunLater later, terminal::PostTask post)
    : owner_(owner), later_(std::move(later)), post_(std::move(post)) {
  if (!later_)
    later_ = [owner](std::chrono::milliseconds delay, std::function<void()> task) {
      QTimer::singleShot(delay, owner, std::move(task));
    };
  if (!post_) post_ = ui::post_to_ui;
}

void ReadLoop::restart() {
  ++round_;
  replies_.clear();
}

void ReadLoop::after(std::chrono::milliseconds delay, std::function<void()> task) {
  if (!owner_) return;
  // The loop lives as long as its owner, so a live owner means a live loop.
  later_(delay, [owner = owner_, self = this, round = round_, task = std::move(task)] {
    if (owner && round == self->round_) task();
  });
}

void ReadLoop::hand_off(std::move_only_function<std::function<void()>()> job) {
  base::Executor::shared().post(
      [job = std::move(job), post = post_, owner = owner_, self = this, round = round_]() mutable {
        post([owner, self, round, task = job()] {
          if (owner && round == self->round_) task();
        });
      });
}

void ReadLoop::read_reply(PendingReply reply, std::function<void(terminal::ExecReplyOutcome)> done) {
  if (!reply) {
    done(terminal::exec_outcome::NoAnswer{});
    return;
  }
  std::erase_if(replies_, [](const terminal::ReplyWait& wait) { return wait.settled(); });
  // Held here, not in the list, while it may answer at once: `done` may restart the loop.
  auto wait = terminal::wait_exec_reply(std::move(*reply), post_, std::move(done));
  if (!wait.settled()) replies_.push_back(std::move(wait));
}

}  // namespace korvane::tool_panel
