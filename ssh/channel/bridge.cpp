#include "ssh/channel/bridge.h"

#include <sys/socket.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <cerrno>
#include <vector>

namespace korvane::ssh {
namespace {

struct Bridge {
  std::shared_ptr<SshSession> jump;
  ssh_channel channel = nullptr;
  std::unique_ptr<asio::posix::stream_descriptor> local;  // our end of the pair

  ~Bridge() {
    if (channel) {
      ssh_channel_close(channel);
      ssh_channel_free(channel);
    }
  }
};

// Waits until one of the descriptors is ready as asked.
asio::awaitable<void> wait_any(const asio::any_io_executor& ex, asio::posix::stream_descriptor& session_fd,
                               bool session_write, asio::posix::stream_descriptor& local, bool local_read,
                               bool local_write) {
  auto waker = std::make_shared<base::Waker>(ex);
  auto wake = [waker](std::error_code) { waker->wake(); };
  session_fd.async_wait(asio::posix::stream_descriptor::wait_read, wake);
  if (session_write) session_fd.async_wait(asio::posix::stream_descriptor::wait_write, wake);
  if (local_read) local.async_wait(asio::posix::stream_descriptor::wait_read, wake);
  if (local_write) local.async_wait(asio::posix::stream_descriptor::wait_write, wake);
  co_await waker->wait(std::nullopt);
  std::error_code ignored;
  session_fd.cancel(ignored);
  local.cancel(ignored);
}

asio::awaitable<void> pump(std::shared_ptr<Bridge> b) {
  auto ex = co_await asio::this_coro::executor;
  const int fd = b->local->native_handle();
  ssh_session s = b->jump->raw();
  std::vector<char> to_local, to_channel;
  char buf[32768];
  bool channel_eof_sent = false;
  for (;;) {
    bool progress = false;
    if (to_local.empty()) {
      int n = ssh_channel_read_nonblocking(b->channel, buf, sizeof buf, 0);
      if (n == SSH_ERROR) break;
      if (n > 0) to_local.assign(buf, buf + n);
    }
    if (!to_local.empty()) {
      ssize_t w = ::send(fd, to_local.data(), to_local.size(), MSG_NOSIGNAL);
      if (w < 0 && errno != EAGAIN && errno != EINTR) break;
      if (w > 0) {
        to_local.erase(to_local.begin(), to_local.begin() + w);
        progress = true;
      }
    } else if (ssh_channel_is_eof(b->channel) || ssh_channel_is_closed(b->channel)) {
      break;  // the far side is done and everything it sent is delivered
    }
    if (to_channel.empty() && !channel_eof_sent) {
      ssize_t r = ::read(fd, buf, sizeof buf);
      if (r == 0) {
        ssh_channel_send_eof(b->channel);
        channel_eof_sent = true;
        break;  // the session on the other end is gone
      }
      if (r < 0 && errno != EAGAIN && errno != EINTR) break;
      if (r > 0) to_channel.assign(buf, buf + r);
    }
    if (!to_channel.empty()) {
      int w = ssh_channel_write(b->channel, to_channel.data(), static_cast<uint32_t>(to_channel.size()));
      if (w == SSH_ERROR) break;
      if (w > 0) {
        to_channel.erase(to_channel.begin(), to_channel.begin() + w);
        progress = true;
      }
    }
    if (progress) continue;
    const bool session_write = (ssh_get_poll_flags(s) & SSH_WRITE_PENDING) != 0;
    co_await wait_any(ex, b->jump->descriptor(), session_write, *b->local, to_channel.empty(), !to_local.empty());
  }
  // Closing our end tells the session on the other end that the stream is over.
  b->local.reset();
}

}  // namespace

Result<RouteStream> bridge_channel(const asio::any_io_executor& executor, std::shared_ptr<SshSession> jump,
                                   ssh_channel channel) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    int err = errno;
    ssh_channel_free(channel);
    return std::unexpected(io_error(err, "socketpair"));
  }
  auto bridge = std::make_shared<Bridge>();
  bridge->jump = std::move(jump);
  bridge->channel = channel;
  bridge->local = std::make_unique<asio::posix::stream_descriptor>(executor, pair[0]);
  bridge->local->non_blocking(true);
  asio::co_spawn(executor, pump(bridge), asio::detached);
  return RouteStream{pair[1], bridge};
}

}  // namespace korvane::ssh
