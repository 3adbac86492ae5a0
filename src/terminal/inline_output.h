#pragma once

// Output that a transport's reader applies on its own thread, so that a keystroke's echo
// reaches the screen with one hand-off (reader to UI) instead of two (reader to parser to UI).
//
// The parser thread owns the session's output state and holds the gate whenever it touches
// it; it lets go only while it waits with nothing queued. apply() takes the gate only then,
// never waiting for it, and only while no event waits in the channel: whatever the reader
// sent before is applied by then, so output keeps its order. Every other time the reader
// sends the chunk as event::Output, as it would without the gate.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/watch.h"

namespace korvane::terminal {

struct ParserContext;

class InlineOutput {
 public:
  using Clock = std::chrono::steady_clock;
  // Larger chunks go to the parser thread, so that a flood is read while the last chunk is
  // parsed.
  static constexpr std::size_t kMaxBytes = 4096;

  InlineOutput();
  InlineOutput(const InlineOutput&) = delete;
  InlineOutput& operator=(const InlineOutput&) = delete;

  // The reader's thread. True: `bytes` were applied here and the UI was told; false:
  // nothing was done, send them as event::Output.
  bool apply(std::string_view bytes);

  // --- the parser thread's side ---
  // Held for as long as the parser thread runs, except while it waits.
  std::unique_lock<std::mutex> hold() { return std::unique_lock(gate_); }
  // With the gate held: the state apply() works on; null once the parser thread ends.
  // Watches `events` while attached.
  void attach(ParserContext* context);
  // With the gate held, and nothing queued: lets the gate go until an event comes, output
  // applied meanwhile changed what the parser waits for, or `deadline` passes. Takes the
  // gate again before it returns; may return early.
  void wait(std::unique_lock<std::mutex>& held, std::optional<Clock::time_point> deadline);

 private:
  struct Signal {
    std::mutex mutex;
    std::condition_variable woken;
    bool raised = false;
    void raise() {
      std::lock_guard lock(mutex);
      raised = true;
      woken.notify_one();
    }
  };

  std::mutex gate_;
  ParserContext* context_ = nullptr;              // under gate_
  std::optional<Clock::time_point> waits_until_;  // under gate_: the parser's deadline
  std::shared_ptr<Signal> signal_ = std::make_shared<Signal>();
  // Raises the signal when the channel gets an event or ends; called under the channel's lock.
  std::shared_ptr<base::Waker> waker_;
};

}  // namespace korvane::terminal
