#pragma once

// The marker a command run's lines carry: a test writes the lines a shell would send back.

#include <string>

#include "terminal/command_run.h"

namespace korvane::terminal {

struct CommandRunWatch {
  static const std::string& marker(const CommandRun& run) { return run.marker_; }
};

namespace testing {

inline const std::string& marker(const CommandRun& run) {
  return CommandRunWatch::marker(run);
}

}  // namespace testing
}  // namespace korvane::terminal
