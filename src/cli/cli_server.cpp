#include "cli/cli_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <system_error>

#include "base/thread_name.h"
#include "cli/frame.h"
#include "i18n/i18n.h"

namespace korvane::cli {
namespace {

void serve_connection(UniqueFd connection, const std::shared_ptr<CliServerState>& state) {
  base::set_thread_name("cli-request");
  // A client that connects and never writes must not hold this thread for good.
  const timeval limit{5, 0};
  ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  FrameReader reader(connection.get());
  auto frame = reader.read_frame();
  // A broken connection, a clean close or output bytes where a request belongs: no reply.
  if (!frame || !*frame || (*frame)->kind != FrameKind::Json) return;
  const auto& payload = (*frame)->payload;
  const std::string reply =
      handle_cli_request(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()), *state);
  (void)write_cli_json_frame(connection.get(), reply);
}

}  // namespace

std::expected<std::unique_ptr<CliServer>, SocketError> CliServer::start(const std::filesystem::path& socket_path,
                                                                        std::function<void()> on_activate) {
  auto listener = InstanceListener::listen(socket_path);
  if (!listener) {
    SocketError error = listener.error();
    if (error.kind == SocketError::Kind::AddressInUse) error.message = i18n::localize("cli.server.another_app").toStdString();
    return std::unexpected(error);
  }
  UniqueFd stop_event(::eventfd(0, EFD_CLOEXEC));
  if (!stop_event) return std::unexpected(SocketError{SocketError::Kind::Other, errno, std::strerror(errno)});
  auto state = std::make_shared<CliServerState>();
  state->on_activate = std::move(on_activate);
  std::unique_ptr<CliServer> server(new CliServer(std::move(*listener), std::move(stop_event), std::move(state)));
  try {
    server->accept_thread_ = std::thread([raw = server.get()] { raw->accept_loop(); });
  } catch (const std::system_error& e) {
    return std::unexpected(SocketError{SocketError::Kind::Other, e.code().value(), e.what()});
  }
  return server;
}

CliServer::CliServer(InstanceListener listener, UniqueFd stop_event, std::shared_ptr<CliServerState> state)
    : listener_(std::move(listener)), stop_event_(std::move(stop_event)), state_(std::move(state)) {}

CliServer::~CliServer() {
  if (accept_thread_.joinable()) {
    const std::uint64_t one = 1;
    (void)!::write(stop_event_.get(), &one, sizeof one);
    accept_thread_.join();
  }
}

std::optional<std::vector<startup::OpenLink>> CliServer::take_launch_requests() {
  return cli::take_launch_requests(*state_);
}

void CliServer::accept_loop() {
  base::set_thread_name("cli");
  for (;;) {
    pollfd fds[2] = {{listener_.fd(), POLLIN, 0}, {stop_event_.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    UniqueFd connection(::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) {
      // Out of descriptors or memory: the client waits in the backlog while we retry.
      if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    // Only this user's own processes may talk to the instance.
    auto uid = peer_uid(connection.get());
    if (!uid || *uid != ::geteuid()) continue;
    try {
      std::thread(serve_connection, std::move(connection), state_).detach();
    } catch (const std::system_error&) {
      // The connection closes unanswered; the client sees a clean end.
    }
  }
}

}  // namespace korvane::cli
