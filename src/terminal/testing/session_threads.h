#pragma once

// Waits until an engine's current session's parser and transport threads have ended: a test
// that ends an engine checks that nothing of it runs on.

#include "terminal/engine.h"

namespace korvane::terminal {

struct SessionThreadsWatch {
  static bool wait(TerminalEngine& engine, TerminalEngine::Clock::duration timeout) {
    auto r = engine.session_.alive.recv_until(TerminalEngine::Clock::now() + timeout);
    return !r && r.error() == base::RecvError::Closed;
  }
};

namespace testing {

inline bool wait_session_threads(TerminalEngine& engine, TerminalEngine::Clock::duration timeout) {
  return SessionThreadsWatch::wait(engine, timeout);
}

}  // namespace testing
}  // namespace korvane::terminal
