#pragma once

// Whole sends and receives on a non-blocking socket, waiting between pieces under a
// connection task's cancel signal and time limits. Callers turn a failure into their
// own error, since what a closed socket means differs (a proxy, an agent).

#include <asio/awaitable.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include <cstddef>
#include <expected>

namespace korvane::net {

class ConnectionTask;

struct SocketFailure {
  enum class Kind { Closed, System, Cancelled, TimedOut };
  Kind kind;
  int code = 0;  // errno, for System
};

using SocketIo = std::expected<void, SocketFailure>;

asio::awaitable<SocketIo> send_whole(ConnectionTask& task, asio::posix::stream_descriptor& sd, const void* data,
                                     std::size_t size);
// Fills `out`; the peer closing first is Closed.
asio::awaitable<SocketIo> receive_whole(ConnectionTask& task, asio::posix::stream_descriptor& sd, void* out,
                                        std::size_t size);

}  // namespace korvane::net
