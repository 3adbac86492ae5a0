#pragma once

// The reading loop of a remote tool panel: the command sent on the followed terminal,
// its reply handed over by one posted wake-up when it comes (nothing looks for it
// before), and the waits between readings. Every wait and reply belongs to the round that
// was current when it began; `restart` drops them all, so a panel that changes terminal,
// hides or is refreshed never files a stale answer.
//
//   reads_.restart();
//   reads_.read_output(target->port->run(command), [this, key](ExecOutcome o) { file(key, o); });
//   reads_.after(2s, [this] { probe(); });

#include <QPointer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tool_panel/terminal_port.h"

class QObject;

namespace korvane::tool_panel {

class ReadLoop {
 public:
  // `owner` holds this loop (a member of it) and is the context of its timers; `later`
  // replaces the Qt timer and `post` the UI loop's queue for a test's own.
  explicit ReadLoop(QObject* owner, terminal::RunLater later = {}, terminal::PostTask post = {});
  ReadLoop(const ReadLoop&) = delete;
  ReadLoop& operator=(const ReadLoop&) = delete;

  // Drops every wait and reply of the rounds before.
  void restart();
  // Runs `task` after `delay` unless the loop restarts first.
  void after(std::chrono::milliseconds delay, std::function<void()> task);
  // Hands the reply to `done` when it comes, unless the loop restarts first; without a
  // reply `done` gets NoAnswer at once.
  void read_reply(PendingReply reply, std::function<void(terminal::ExecReplyOutcome)> done);
  void read_output(PendingReply reply, std::function<void(terminal::ExecOutcome)> done);

 private:
  QPointer<QObject> owner_;
  terminal::RunLater later_;
  terminal::PostTask post_;
  std::uint64_t round_ = 0;
  std::vector<terminal::ReplyWait> replies_;  // of this round
};

}  // namespace korvane::tool_panel
