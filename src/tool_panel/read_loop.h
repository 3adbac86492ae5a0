#pragma once

// The reading loop of a remote tool panel: the command sent on the followed terminal,
// its reply handed over by one posted wake-up when it comes (nothing looks for it
// before), and the waits between readings. Every wait and reply belongs to the round that
// was current when it began; `restart` drops them all, so a panel that changes terminal,
// hides or is refreshed never files a stale answer.
//
//   reads_.restart();
//   reads_.read_reply(target->port->run(command), [this, key](ExecReplyOutcome o) { file(key, o); });
//   reads_.after(2s, [this] { probe(); });
//   reads_.read_parsed(target->port->run(command), parse, [this, key](ParsedReply<Reading> r) { file(key, r); });

#include <QPointer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tool_panel/parsed_reply.h"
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

  // Runs `work` on the shared executor and hands its result to `done` on the UI thread,
  // unless the loop restarts first.
  template <class Work, class Done>
  void off_ui(Work work, Done done) {
    hand_off([work = std::move(work), done = std::move(done)]() mutable -> std::function<void()> {
      auto result = std::make_shared<std::invoke_result_t<Work&>>(work());
      return [done = std::move(done), result] { done(std::move(*result)); };
    });
  }
  // Waits for the reply and parses its output (terminal::ExecOutput) with `parse` off the
  // UI thread, so the UI only files the result; an error or no answer reaches `done` at
  // once, unparsed.
  template <class Parse, class Done>
  void read_parsed(PendingReply reply, Parse parse, Done done) {
    read_reply(std::move(reply),
               [this, parse = std::move(parse), done = std::move(done)](terminal::ExecReplyOutcome o) {
                 if (!std::holds_alternative<terminal::ExecOutput>(o)) return done(parse_reply(std::move(o), parse));
                 off_ui([o = std::move(o), parse]() mutable { return parse_reply(std::move(o), parse); }, done);
               });
  }
  // The same over the output as text (UTF-8, each invalid sequence U+FFFD).
  template <class Parse, class Done>
  void read_parsed_text(PendingReply reply, Parse parse, Done done) {
    read_parsed(
        std::move(reply),
        [parse = std::move(parse)](terminal::ExecOutput output) { return parse(output_text(output)); },
        std::move(done));
  }

 private:
  // Runs `job` on the executor and what it returns on the UI thread, in this round only.
  void hand_off(std::move_only_function<std::function<void()>()> job);

  QPointer<QObject> owner_;
  terminal::RunLater later_;
  terminal::PostTask post_;
  std::uint64_t round_ = 0;
  std::vector<terminal::ReplyWait> replies_;  // of this round
};

}  // namespace korvane::tool_panel
