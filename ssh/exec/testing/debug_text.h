#pragma once

// An ExecError as a test's message shows it: the variant's name, with the endpoint for the
// host-key variants.

#include <fmt/format.h>

#include <string>

#include "ssh/exec/exec_error.h"

namespace korvane::ssh::testing {

inline std::string debug_of(const ExecError& error) {
  using K = ExecError::Kind;
  switch (error.kind) {
    case K::RuntimeFailed: return "RuntimeFailed";
    case K::CommandFailed: return "CommandFailed";
    case K::Aborted: return "Aborted";
    case K::Refused: return "Refused";
    case K::Disconnected: return "Disconnected";
    case K::HostKeyChanged: return fmt::format("HostKeyChanged {{ endpoint: \"{}\" }}", error.endpoint);
    case K::HostKeyUnknown: return fmt::format("HostKeyUnknown {{ endpoint: \"{}\" }}", error.endpoint);
  }
  return {};
}

}  // namespace korvane::ssh::testing
