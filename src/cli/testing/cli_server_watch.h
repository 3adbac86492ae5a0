#pragma once

// The socket a command line server listens on: a test connects to it as the command does.

#include <filesystem>

#include "cli/cli_server.h"

namespace korvane::cli {

struct CliServerWatch {
  static const std::filesystem::path& socket_path(const CliServer& server) { return server.listener_.path_; }
};

namespace testing {

inline const std::filesystem::path& socket_path(const CliServer& server) {
  return CliServerWatch::socket_path(server);
}

}  // namespace testing
}  // namespace korvane::cli
