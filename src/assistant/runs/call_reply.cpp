/*
 * Delivers a run's result to the session, releases a run's stop and counts the bytes that a
 * capture left out.
 */
#include "assistant/runs/call_reply.h"

#include <utility>

namespace korvane::assistant {

void CallReply::send(CallOutcome outcome) {
  SessionRequest message = request::CallResult{id, std::move(outcome), remember};
  (void)sender.try_send(message);
  sender.reset();
}

void stop_run(RunStop& stop) {
  if (auto* flag = std::get_if<run_stop::Flag>(&stop)) flag->stop->store(true);
  // Replacing the variant destroys what it held, and for a Sender that release is itself the stop
  // signal.
  stop = run_stop::Nothing{};
}

namespace {

std::uint64_t left_out(std::uint64_t total, std::size_t head, std::size_t tail) {
  const std::uint64_t kept = std::uint64_t(head) + tail;
  // With 8192 bytes kept at each end, a total of 20000 leaves out 3616; a total of 100 gives 0
  // instead of wrapping around.
  return total > kept ? total - kept : 0;
}

}  // namespace

OutputCapture kept_output(const ssh::OutputCapture& capture) {
  OutputCapture kept{capture.head, capture.tail_text(), 0};
  kept.dropped = left_out(capture.total, kept.head.size(), kept.tail.size());
  return kept;
}

OutputCapture kept_output(const terminal::StreamCapture& capture) {
  return {capture.head, capture.tail, left_out(capture.total, capture.head.size(), capture.tail.size())};
}

}  // namespace korvane::assistant
