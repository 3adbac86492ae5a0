#include "tool_panel/read_loop.h"

#include "terminal/qt/terminal_view.h"

#include <QTimer>

#include "base/executor.h"
#include "ui/dispatcher.h"

namespace korvane::tool_panel {

PendingReply send_to_terminal(QWidget* view, std::string command) {
  auto* terminal_view = dynamic_cast<terminal::TerminalView*>(view);
  if (!terminal_view) return std::nullopt;
  return terminal::request_remote_exec(terminal_view->engine(), std::move(command));
}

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

void ReadLoop::hand_off(std::move_only_function<std::function<void()>()> job) {
  base::Executor::shared().post([job = std::move(job), owner = owner_, self = this, round = round_]() mutable {
    ui::post_to_ui([owner, self, round, task = job()] {
      if (owner && round == self->round_) task();
    });
  });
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
