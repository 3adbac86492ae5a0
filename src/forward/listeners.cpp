/*
 * Turns a bind host and port into listening sockets and feeds the connections they accept into a
 * queue. The host is resolved first, then each address gets its own socket, and one success is
 * enough for the bind to count. Each accept loop serves a single listener, so a forward bound to
 * several addresses needs one loop per listener, all able to send to the same queue.
 */
#include "forward/listeners.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include <cerrno>
#include <optional>

#include "base/unique_fd.h"
#include "forward/errors.h"
#include "ssh/route/resolve.h"

namespace korvane::forward {
namespace {

constexpr int kBacklog = 128;

// A listening socket on one address, or the errno of the step that failed.
std::variant<base::UniqueFd, int> listen_on(const ssh::ResolvedAddress& address) {
  base::UniqueFd fd(::socket(address.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return errno;
#ifdef __linux__
  // Linux never lets two listeners share a port through this option; without it the
  // forward's own closed connections, in TIME-WAIT, keep a restart from binding for a minute.
  int reuse = 1;
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0) return errno;
#endif
  if (address.family == AF_INET6) {
    int on = 1;
    if (::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) return errno;
  }
  // The errno is copied into the result before fd's destructor closes the socket, so closing
  // cannot change it.
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) return errno;
  if (::listen(fd.get(), kBacklog) != 0) return errno;
  return fd;
}

}  // namespace

asio::awaitable<BindOutcome> bind_listeners(ssh::ConnectionTask& task, const std::string& bind_host,
                                            std::uint16_t bind_port) {
  const std::string host = normalise_host(bind_host);
  auto resolving = ssh::resolve_host(task, host, bind_port);
  auto resolved = co_await std::move(resolving);
  if (!resolved) {
    if (resolved.error().get<ssh::ConnectError>() &&
        resolved.error().get<ssh::ConnectError>()->kind == ssh::ConnectError::Kind::Cancelled)
      co_return BindStopped{};
    // A cancelled lookup may also surface as some other error; the stop wins, so no failure is
    // reported for it.
    if (task.cancelled()) co_return BindStopped{};
    co_return BindFailed{forward_failure("forward.error.unresolved_bind", {{"host", bind_host}})};
  }
  Bound bound;
  std::optional<int> last_error;
  for (const auto& address : *resolved) {
    auto made = listen_on(address);
    if (auto* code = std::get_if<int>(&made)) {
      last_error = *code;
      continue;
    }
    auto fd = std::move(std::get<base::UniqueFd>(made));
    const auto protocol = address.family == AF_INET6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4();
    auto listener = std::make_shared<asio::ip::tcp::acceptor>(task.executor());
    std::error_code ec;
    listener->assign(protocol, fd.get(), ec);
    if (ec) {
      last_error = ec.value();
      continue;
    }
    // The acceptor owns the descriptor only once assign has succeeded. Releasing earlier would
    // leak it on failure; not releasing would close it twice.
    fd.release();
    bound.listeners.push_back(std::move(listener));
  }
  if (!bound.listeners.empty()) co_return bound;
  if (last_error)
    co_return BindFailed{FailureText::in_every_language(
        [&, code = *last_error] { return describe_bind_failure(code, bind_host, bind_port); })};
  // No listener and no error means that the lookup gave an empty list.
  co_return BindFailed{forward_failure("forward.error.unresolved_bind", {{"host", bind_host}})};
}

asio::awaitable<TaskOutcome> run_accept_loop(std::shared_ptr<asio::ip::tcp::acceptor> listener, ClientSender queue,
                                             ssh::Duration retry) {
  for (;;) {
    asio::ip::tcp::endpoint peer;
    std::error_code ec;
    asio::ip::tcp::socket socket = co_await listener->async_accept(peer, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      // The accept was cancelled or the listener closed, which is an ordinary end.
      if (ec == asio::error::operation_aborted) co_return std::nullopt;
      // The pause keeps a lasting error, such as running out of descriptors, from turning the loop
      // into a busy spin.
      if (!co_await sleep_for(retry)) co_return std::nullopt;
      continue;
    }
    AcceptedClient client{std::move(socket), peer};
    if (!queue.try_send(client)) co_return std::nullopt;  // nobody takes clients any more: it closes here
  }
}

}  // namespace korvane::forward
