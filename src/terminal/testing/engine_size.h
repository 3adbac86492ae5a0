#pragma once

// The size an engine's terminal has now: a test checks the size a session starts at.

#include "terminal/engine.h"

namespace korvane::terminal {

struct EngineSizeWatch {
  static const TerminalSize& current(const TerminalEngine& engine) { return engine.size_; }
};

namespace testing {

inline const TerminalSize& current_size(const TerminalEngine& engine) {
  return EngineSizeWatch::current(engine);
}

}  // namespace testing
}  // namespace korvane::terminal
