#pragma once

// Commands for a host's open terminal that the request threads hand to the UI thread.
// The queue sits with the server, so that a run admitted just before the companion is
// turned off (or the app locks) is refused instead of being typed into the user's tab.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace korvane::cli {

// A run the UI thread took: `start(true)` begins it in the host's terminal,
// `start(false)` refuses it as not connected. Called exactly once.
struct PendingTerminalRun {
  std::uint64_t host = 0;
  std::function<void(bool begin)> start;
};

class CliTerminalRunQueue {
 public:
  // Runs on the request thread after each queued run; should only post to the UI thread.
  void set_waker(std::function<void()> waker);
  void push(PendingTerminalRun run);
  // The oldest waiting run, now the caller's to start or refuse.
  std::optional<PendingTerminalRun> take();
  // Refuses every waiting run (a server turned off or stopping).
  void refuse_all();

 private:
  std::mutex mutex_;
  std::deque<PendingTerminalRun> queue_;
  std::function<void()> waker_;
};

}  // namespace korvane::cli
