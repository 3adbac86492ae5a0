/*
 * Sends a command over a terminal's own connection and sorts its reply into output, error or no
 * answer. The request queues the command together with the sending half of a reply queue; the
 * waiting functions take the other half and pass the sorted reply to `done`. The text readers at
 * the end work on decoded output, line by line.
 */
#include "terminal/remote_exec.h"

#include <memory>

#include "base/unicode.h"
#include "terminal/engine.h"
#include "terminal/translate.h"

namespace korvane::terminal {
namespace {

// Lines end at LF; a CR before it is not part of the line.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  // `f` returns true to stop. A final LF adds no empty line, but empty lines between are passed
  // on: "a\n\nb\n" gives "a", "", "b".
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (f(line)) return;
    if (end == std::string_view::npos) return;
    pos = end + 1;
  }
}

}  // namespace

std::optional<ReplyReceiver<ExecReply>> request_remote_exec(TerminalEngine& engine, std::string command) {
  if (engine.lifecycle().state != LifecycleState::Running) return std::nullopt;
  auto [tx, rx] = make_reply<ExecReply>();
  if (!engine.command_handle()->send(command::Exec{std::move(command), std::move(tx)})) return std::nullopt;
  return std::move(rx);
}

// Two layers are unpacked: an empty optional means the queue closed without a value, while the
// expected inside tells output from an error.
ExecReplyOutcome exec_reply_outcome(std::optional<ExecReply> reply) {
  if (!reply) return exec_outcome::NoAnswer{};
  if (*reply) return std::move(**reply);
  return exec_outcome::Error{std::move(reply->error())};
}

ExecOutcome decode_exec_reply(ExecReplyOutcome reply) {
  if (auto* output = std::get_if<ExecOutput>(&reply)) return exec_outcome::Output{base::utf8_lossy(output->bytes)};
  if (auto* error = std::get_if<exec_outcome::Error>(&reply)) return std::move(*error);
  return exec_outcome::NoAnswer{};
}

ReplyWait wait_exec_reply(ReplyReceiver<ExecReply> receiver, PostTask post,
                          std::function<void(ExecReplyOutcome)> done) {
  return ReplyWait(std::move(receiver), std::move(post), [done = std::move(done)](std::optional<ExecReply> reply) {
    done(exec_reply_outcome(std::move(reply)));
  });
}

void read_exec_reply(ReplyReceiver<ExecReply> receiver, PostTask post, std::function<void(ExecReplyOutcome)> done) {
  wait_exec_reply(std::move(receiver), std::move(post), std::move(done)).keep_alone();
}

std::optional<std::string> marker_value(std::string_view output, std::string_view key) {
  const std::string prefix = "@@" + std::string(key) + " ";
  std::optional<std::string> found;
  for_each_line(output, [&](std::string_view line) {
    // The end is trimmed before the comparison, so "@@host   " becomes "@@host", no longer matches
    // the prefix with its space, and the search goes on. That is why a found value is never empty.
    line = base::trim_unicode_white(line, false, true);
    if (line.size() < prefix.size() || !line.starts_with(prefix)) return false;
    found = std::string(base::trim_unicode_white(line.substr(prefix.size())));
    return true;
  });
  return found;
}

std::optional<std::string> install_answer_error(std::string_view output) {
  bool installed = false;
  std::optional<std::string> first;
  for_each_line(output, [&](std::string_view line) {
    line = base::trim_unicode_white(line);
    if (line == "@@installed") installed = true;
    // The first non-blank line is only kept in reserve: "cannot write" followed by "@@installed"
    // still counts as success.
    if (!first && !line.empty()) first = std::string(line);
    return installed;
  });
  if (installed) return std::nullopt;
  if (first) return first;
  return tr("tools.no_answer");
}

}  // namespace korvane::terminal
