#pragma once

// Why a remote command on a connection of its own could not be run to its end.

#include <cstdint>
#include <string>

namespace korvane::ssh {

struct ExecError {
  enum class Kind : std::uint8_t {
    RuntimeFailed,
    CommandFailed,
    Aborted,
    Refused,
    Disconnected,
    HostKeyChanged,
    HostKeyUnknown,
  };
  Kind kind = Kind::CommandFailed;
  std::string endpoint;  // HostKeyChanged, HostKeyUnknown

  bool operator==(const ExecError&) const = default;
};

std::string text_of(const ExecError& error);

}  // namespace korvane::ssh
