/*
 * Opens the TCP socket for a direct connection plan. follow_route runs connect_tcp under the route
 * step's time limit; connect_tcp resolves the host as a blocking job and hands the addresses to
 * connect_one in order until one connects. A cancel or time-out stops this at once and keeps its
 * type on the way up, while other errors end as Unreachable. The descriptor in a successful result
 * is open and belongs to the caller.
 */
#include "ssh/route.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/posix/stream_descriptor.hpp>

#include <cerrno>
#include <cstring>
#include <functional>

#include "ssh/timed_step.h"

namespace korvane::ssh {
namespace {

struct Address {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = AF_INET;
};

struct Resolved {
  std::vector<Address> addresses;
  int error = 0;
};

Resolved resolve(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  // Without a socket type getaddrinfo would list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_family = AF_UNSPEC;
  addrinfo* list = nullptr;
  Resolved r;
  std::string service = std::to_string(port);
  r.error = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (r.error != 0) return r;
  for (addrinfo* a = list; a; a = a->ai_next) {
    Address addr;
    // Copied because freeaddrinfo releases the list; sockaddr_storage has room for the address of
    // either IP family.
    std::memcpy(&addr.storage, a->ai_addr, a->ai_addrlen);
    addr.length = a->ai_addrlen;
    addr.family = a->ai_family;
    r.addresses.push_back(addr);
  }
  ::freeaddrinfo(list);
  return r;
}

// One address: connected socket, the socket error, or a cancel/time-out error.
asio::awaitable<Result<int>> connect_one(ConnectionTask& task, const Address& addr) {
  int fd = ::socket(addr.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) co_return std::unexpected(io_error(errno));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr.storage), addr.length) == 0) co_return fd;
  if (errno != EINPROGRESS) {
    // Saved first, since close may overwrite errno.
    int err = errno;
    ::close(fd);
    co_return std::unexpected(io_error(err));
  }
  asio::posix::stream_descriptor sd(task.executor(), fd);
  auto wake = co_await task.wait_fd(sd, true);
  // Takes fd back out of sd, whose destructor would otherwise close the descriptor that is closed
  // by hand or returned below.
  sd.release();
  if (wake != ConnectionTask::Wake::Ready) {
    ::close(fd);
    co_return std::unexpected(wake == ConnectionTask::Wake::Cancelled ? cancelled_error() : timeout_error());
  }
  // Readiness only says that the attempt has ended; SO_ERROR tells how, with 0 for a connection.
  int err = 0;
  socklen_t len = sizeof err;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
  if (err != 0) {
    ::close(fd);
    co_return std::unexpected(io_error(err));
  }
  co_return fd;
}

}  // namespace

asio::awaitable<Result<int>> connect_tcp(ConnectionTask& task, const std::string& host, std::uint16_t port) {
  // Named first: g++ 12 mishandles temporaries with destructors inside co_await.
  std::function<Resolved()> job = [host, port] { return resolve(host, port); };
  auto resolved = co_await task.run_blocking<Resolved>(std::move(job));
  if (!resolved) co_return std::unexpected(cancelled_error());
  // A failed lookup also leaves the list empty, so this covers both cases.
  if (resolved->addresses.empty()) {
    std::string what = resolved->error != 0 ? ::gai_strerror(resolved->error) : "could not resolve to any address";
    co_return std::unexpected(Error(IoError{EINVAL, what}));
  }
  std::optional<Error> last;
  for (const auto& addr : resolved->addresses) {
    auto fd = co_await connect_one(task, addr);
    if (fd) {
      int one = 1;
      ::setsockopt(*fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // Give up on a peer that stops acknowledging for 150 s.
      unsigned int user_timeout = 150000;
      ::setsockopt(*fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &user_timeout, sizeof user_timeout);
      co_return *fd;
    }
    // These two concern the connection as a whole, so no further address is tried. Another error,
    // such as a refused first address, is kept while the next one gets its turn.
    if (fd.error().get<ConnectError>() || is_timeout(fd.error())) co_return std::unexpected(fd.error());
    last = fd.error();
  }
  // The list wasn't empty and each pass either returned or set last, so there is an error here.
  co_return std::unexpected(*last);
}

asio::awaitable<Result<int>> follow_route(ConnectionTask& task, const ConnectPlan& plan, const ConnectRequest& request,
                                          std::shared_ptr<SecretSource> secrets) {
  (void)request;
  (void)secrets;
  if (std::holds_alternative<DirectRoute>(plan.route)) {
    auto fd = co_await task.run_time_limited(task.timings().route_step, connect_tcp(task, plan.address, plan.port));
    if (fd) co_return fd;
    if (fd.error().get<ConnectError>() || is_timeout(fd.error())) co_return std::unexpected(fd.error());
    // The socket or lookup error stays attached as the cause, under the plan's address and port.
    co_return std::unexpected(Error(ConnectError{ConnectError::Kind::Unreachable, plan.address, plan.port}, fd.error()));
  }
  if (const auto* jump = std::get_if<JumpRoute>(&plan.route); jump && jump->hops.empty())
    co_return std::unexpected(Error(ConnectError{ConnectError::Kind::NoJumpHosts}));
  if (std::holds_alternative<ProxyCommandRoute>(plan.route))
    co_return std::unexpected(Error(RouteError{RouteError::Kind::ProxyCommandUnsupported}));
  co_return std::unexpected(Error(IoError{ENOTSUP, "this route isn't available yet"}));
}

}  // namespace korvane::ssh
