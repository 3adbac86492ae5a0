/*
 * Waits for one command's reply on behalf of a widget: the decoding variant wraps `done` and goes
 * through the raw one, so both share its timing and its tie to `owner`.
 */
#include "tool_panel/reply_for.h"

#include "ui/await_for.h"

namespace korvane::tool_panel {

void read_reply_for(QObject* owner, PendingReply reply, std::function<void(terminal::ExecReplyOutcome)> done) {
  // `done` runs here, before the function returns, so the caller must be ready for it already.
  if (!reply) return done(terminal::exec_outcome::NoAnswer{});
  ui::await_for<terminal::ExecReply>(owner, std::move(*reply),
                                     [done = std::move(done)](std::optional<terminal::ExecReply> got) {
                                       done(terminal::exec_reply_outcome(std::move(got)));
                                     });
}

void read_output_for(QObject* owner, PendingReply reply, std::function<void(terminal::ExecOutcome)> done) {
  read_reply_for(owner, std::move(reply), [done = std::move(done)](terminal::ExecReplyOutcome outcome) {
    done(terminal::decode_exec_reply(std::move(outcome)));
  });
}

}  // namespace korvane::tool_panel
