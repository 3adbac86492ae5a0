#pragma once

// Why an operation on an SSH channel failed. The library's own error, when there
// is one, follows as the cause.

#include <cstdint>
#include <string>

namespace korvane::ssh {

struct ChannelError {
  enum class Kind : std::uint8_t {
    OpenFailed,  // the server or the library refused to open the channel
    Refused,     // the server answered a request with a failure
    Closed,      // the channel can take no more: end of file sent, or closed
    Failed,      // the library failed the operation
  };
  Kind kind = Kind::Failed;
  std::string request;  // Refused: the request's protocol name ("exec", "pty-req", ...)

  bool operator==(const ChannelError&) const = default;
};

std::string text_of(const ChannelError& error);

}  // namespace korvane::ssh
