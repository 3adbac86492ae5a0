#include "net/task_io.h"

#include <sys/socket.h>

#include <cerrno>

#include "net/timed_step.h"

namespace korvane::net {
namespace {

std::unexpected<SocketFailure> ended(ConnectionTask::Wake wake) {
  return std::unexpected(SocketFailure{wake == ConnectionTask::Wake::Cancelled ? SocketFailure::Kind::Cancelled
                                                                               : SocketFailure::Kind::TimedOut});
}

}  // namespace

asio::awaitable<SocketIo> send_whole(ConnectionTask& task, asio::posix::stream_descriptor& sd, const void* data,
                                     std::size_t size) {
  auto p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::send(sd.native_handle(), p, size, MSG_NOSIGNAL);
    if (n > 0) {
      p += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) co_return std::unexpected(SocketFailure{SocketFailure::Kind::Closed});
    if (errno != EAGAIN && errno != EINTR) co_return std::unexpected(SocketFailure{SocketFailure::Kind::System, errno});
    auto wake = co_await task.wait_fd(sd, true);
    if (wake != ConnectionTask::Wake::Ready) co_return ended(wake);
  }
  co_return SocketIo{};
}

asio::awaitable<SocketIo> receive_whole(ConnectionTask& task, asio::posix::stream_descriptor& sd, void* out,
                                        std::size_t size) {
  auto p = static_cast<char*>(out);
  while (size > 0) {
    ssize_t n = ::recv(sd.native_handle(), p, size, 0);
    if (n > 0) {
      p += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) co_return std::unexpected(SocketFailure{SocketFailure::Kind::Closed});
    if (errno != EAGAIN && errno != EINTR) co_return std::unexpected(SocketFailure{SocketFailure::Kind::System, errno});
    auto wake = co_await task.wait_fd(sd, false);
    if (wake != ConnectionTask::Wake::Ready) co_return ended(wake);
  }
  co_return SocketIo{};
}

}  // namespace korvane::net
