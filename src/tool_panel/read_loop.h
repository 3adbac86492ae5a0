#pragma once

// The reading loop of a remote tool panel: the command sent on the followed terminal,
// its reply read without blocking, and the waits between readings. Every wait and reply
// belongs to the round that was current when it began; `restart` drops them all, so a
// panel that changes terminal, hides or is refreshed never files a stale answer.
//
//   reads_.restart();
//   reads_.read_output(send(view, command), [this, key](ExecOutcome o) { file(key, o); });
//   reads_.after(2s, [this] { probe(); });

#include <QPointer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "terminal/remote_exec.h"

class QObject;
class QWidget;

namespace korvane::tool_panel {

using PendingReply = std::optional<terminal::ReplyReceiver<terminal::ExecReply>>;

// Sends `command` on a terminal view's own connection; none when `view` is no terminal
// or its terminal cannot run commands now.
PendingReply send_to_terminal(QWidget* view, std::string command);

class ReadLoop {
 public:
  // `owner` holds this loop (a member of it) and is the context of its timers; `later`
  // replaces the Qt timer for a test's own clock.
  explicit ReadLoop(QObject* owner, terminal::RunLater later = {});
  ReadLoop(const ReadLoop&) = delete;
  ReadLoop& operator=(const ReadLoop&) = delete;

  // Drops every wait and reply of the rounds before.
  void restart() { ++round_; }
  // Runs `task` after `delay` unless the loop restarts first.
  void after(std::chrono::milliseconds delay, std::function<void()> task);
  // Waits for the reply and hands it to `done`, unless the loop restarts first; without
  // a reply `done` gets NoAnswer at once.
  void read_reply(PendingReply reply, std::function<void(terminal::ExecReplyOutcome)> done);
  void read_output(PendingReply reply, std::function<void(terminal::ExecOutcome)> done);

 private:
  terminal::RunLater guarded();

  QPointer<QObject> owner_;
  terminal::RunLater later_;
  std::uint64_t round_ = 0;
};

}  // namespace korvane::tool_panel
