/*
 * Keeps one count of live session tokens for the whole process, guarded by a mutex. Tokens raise
 * and lower it, and the waiter sleeps until it reaches zero or the timeout passes.
 */
#include "terminal/session_threads.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>

namespace korvane::terminal {
namespace {

struct SessionThreads {
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t running = 0;
};

// Never destroyed: the last threads give their counts back while the program exits.
SessionThreads& session_threads() {
  static SessionThreads* const threads = new SessionThreads;
  return *threads;
}

}  // namespace

SessionThreadToken::SessionThreadToken() {
  auto& t = session_threads();
  std::lock_guard lock(t.mutex);
  ++t.running;
}

// Moves the count without touching the total: the source's flag turns false, so its destructor
// returns early.
SessionThreadToken::SessionThreadToken(SessionThreadToken&& other) noexcept
    : counted_(std::exchange(other.counted_, false)) {}

SessionThreadToken::~SessionThreadToken() {
  if (!counted_) return;
  auto& t = session_threads();
  std::lock_guard lock(t.mutex);
  if (--t.running == 0) t.ended.notify_all();
}

bool wait_for_session_threads(std::chrono::steady_clock::duration timeout) {
  auto& t = session_threads();
  std::unique_lock lock(t.mutex);
  // Sleeping releases the mutex, which lets token destructors in. A count already at zero returns
  // at once.
  return t.ended.wait_for(lock, timeout, [&] { return t.running == 0; });
}

}  // namespace korvane::terminal
