#include "ssh/channel/bridge.h"

#include <sys/socket.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <array>
#include <cerrno>

#include "ssh/channel/channel.h"
#include "ssh/prompt.h"

namespace korvane::ssh {
namespace {

// Nobody cancels the pump and nothing limits it: it ends when either side closes.
struct Bridge {
  Bridge(const asio::any_io_executor& executor, Channel opened, int local_fd)
      : channel(std::move(opened)),
        local(executor, asio::local::stream_protocol(), local_fd),
        task(executor, new_client_handler({}, quiet.subscribe())) {}

  base::CancelSender quiet{false};
  Channel channel;
  // Our end of the pair, as a socket: its writes carry MSG_NOSIGNAL, so a session that
  // closed its end while output still arrives is an error here, not a SIGPIPE.
  asio::local::stream_protocol::socket local;
  ConnectionTask task;
};

asio::awaitable<void> channel_to_local(Bridge& b) {
  std::array<char, 32768> buffer;
  for (;;) {
    auto got = co_await b.channel.read(b.task, buffer);
    if (!got || got->size == 0) co_return;  // the far side is done and everything it sent is delivered
    if (got->stream != ChannelStream::Output) continue;
    std::error_code ec;
    co_await asio::async_write(b.local, asio::buffer(buffer.data(), got->size),
                               asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
  }
}

asio::awaitable<void> local_to_channel(Bridge& b) {
  std::array<char, 32768> buffer;
  for (;;) {
    std::error_code ec;
    const std::size_t n =
        co_await b.local.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::eof) {
      (void)co_await b.channel.send_eof(b.task);  // the session on the other end is gone
      co_return;
    }
    if (ec || !co_await b.channel.write(b.task, {buffer.data(), n})) co_return;
  }
}

asio::awaitable<void> pump(std::shared_ptr<Bridge> b) {
  using namespace asio::experimental::awaitable_operators;
  co_await (channel_to_local(*b) || local_to_channel(*b));
  // Closing our end tells the session on the other end that the stream is over.
  std::error_code ignored;
  b->local.close(ignored);
}

}  // namespace

Result<RouteStream> bridge_channel(const asio::any_io_executor& executor, std::shared_ptr<SshSession> jump,
                                   ssh_channel channel) {
  auto adopted = Channel::adopt(std::move(jump), channel);
  if (!adopted) return std::unexpected(adopted.error());
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    return std::unexpected(io_error(errno, "socketpair"));
  auto bridge = std::make_shared<Bridge>(executor, std::move(*adopted), pair[0]);
  bridge->local.non_blocking(true);
  asio::co_spawn(executor, pump(bridge), asio::detached);
  return RouteStream{pair[1], bridge};
}

}  // namespace korvane::ssh
