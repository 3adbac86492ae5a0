#include "tool_panel/read_loop.h"

#include <QTimer>

namespace korvane::tool_panel {

ReadLoop::ReadLoop(QObject* owner, terminal::RunLater later) : owner_(owner), later_(std::move(later)) {
  if (!later_)
    later_ = [owner](std::chrono::milliseconds delay, std::function<void()> task) {
      QTimer::singleShot(delay, owner, std::move(task));
    };
}

terminal::RunLater ReadLoop::guarded() {
  // The loop lives as long as its owner, so a live owner means a live loop.
  return [owner = owner_, self = this, round = round_](std::chrono::milliseconds delay, std::function<void()> task) {
    if (!owner) return;
    self->later_(delay, [owner, self, round, task = std::move(task)] {
      if (owner && round == self->round_) task();
    });
  };
}

void ReadLoop::after(std::chrono::milliseconds delay, std::function<void()> task) {
  guarded()(delay, std::move(task));
}

void ReadLoop::read_reply(PendingReply reply, std::function<void(terminal::ExecReplyOutcome)> done) {
  if (!reply) {
    done(terminal::exec_outcome::NoAnswer{});
    return;
  }
  terminal::read_exec_reply(std::move(*reply), guarded(), std::move(done));
}

void ReadLoop::read_output(PendingReply reply, std::function<void(terminal::ExecOutcome)> done) {
  if (!reply) {
    done(terminal::exec_outcome::NoAnswer{});
    return;
  }
  terminal::read_exec_output(std::move(*reply), guarded(), std::move(done));
}

}  // namespace korvane::tool_panel
