/*
 * Makes the SSH connection that a forward runs on and carries single channels of a remote forward
 * to their local destination. The connecting runs as a coroutine of its own, which owns its inputs
 * and hands back its result through a one-shot channel. Meanwhile connect_and_listen watches that
 * channel, the stop and the queue of accepted clients, so it can leave without waiting for the
 * network. For a remote forward the step counts as done only once the server listens too. Serving
 * a channel goes the other way round: the local connection comes first, and the channel is
 * accepted only if that succeeded.
 */
#include "forward/remote.h"

#include <sys/socket.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>

#include <cerrno>

#include "forward/connections.h"
#include "forward/errors.h"
#include "hosts/model/endpoint.h"
#include "ssh/connection/connect.h"
#include "ssh/connection/ending.h"
#include "ssh/connection/session.h"
#include "ssh/connection/unsaved_settings.h"
#include "ssh/route/route.h"

namespace korvane::forward {
namespace {

// Holds values and shared pointers only, so it stays valid after the caller's ForwardRun is gone.
struct ConnectInputs {
  ssh::ConnectRequest request;
  ssh::ConnectPlan plan;
  std::shared_ptr<ssh::Prompter> handler;
  ssh::Timings steps;
  std::optional<ssh::Duration> limit;
  bool remote = false;
  std::string bind_host;  // normalised
  std::uint16_t bind_port = 0;
};

// The limit covers the connecting alone. The request to listen, which connect_branch sends
// afterwards, is not under it. Without a limit the same awaitable is simply awaited.
asio::awaitable<ssh::Result<ssh::ConnectedSession>> connect_once(ssh::ConnectionTask& task, const ConnectInputs& in) {
  auto connecting = ssh::connect_ssh_with_secrets(task, in.request, in.plan, in.request.secrets);
  if (!in.limit) co_return co_await std::move(connecting);
  co_return co_await task.run_time_limited(*in.limit, std::move(connecting));
}

// Branch A of the step: owns all it uses, since a stop abandons it where it stands.
asio::awaitable<ConnectOutcome> connect_branch(ConnectInputs in) {
  ssh::ConnectionTask task(co_await asio::this_coro::executor, in.handler, in.steps);
  auto connected = co_await connect_once(task, in);
  if (!connected) co_return ConnectFailed{connected.error()};
  std::shared_ptr<ssh::SshSession> session = std::move(connected->session);
  if (!in.remote) co_return ConnectDone{std::move(session)};
  auto listening = co_await ssh::listen_forward(task, *session, in.bind_host, in.bind_port);
  if (listening) co_return ConnectDone{std::move(session)};
  // The session is up but of no use without its listener, so it is ended before the failure is
  // reported. A refusal by the server then becomes a ConnectFailed without an error, and anything
  // else keeps its error.
  co_await ssh::end_session(task, std::move(session), "");
  const auto* refusal = listening.error().get<ssh::ChannelError>();
  if (refusal && refusal->kind == ssh::ChannelError::Kind::Refused) co_return ConnectFailed{};
  co_return ConnectFailed{listening.error()};
}

// The checks run from the most telling text to the most general: a timeout, a refused connection,
// the text the I/O error carries, the system's text for its code, and last the error's own full
// text.
std::string local_failure_reason(const ssh::Error& error) {
  if (ssh::is_timeout(error)) return forward_text("forward.error.local_timed_out");
  if (const auto* io = error.find<ssh::IoError>()) {
    if (io->code == ECONNREFUSED) return forward_text("forward.error.local_refused");
    if (!io->text.empty()) return io->text;
    return os_error_text(io->code);
  }
  return error.full_text();
}

}  // namespace

ssh::ConnectRequest forward_connect_request(const ssh::ConnectionContext& context) {
  ssh::ConnectRequest request = ssh::new_connect_request(context, nullptr);
  // Each call builds a new override source with an empty list over the saved secrets, so nothing
  // carries over from one connection's source to the next.
  request.secrets = std::make_shared<ssh::OverrideSecretSource>(
      std::vector<std::pair<keychain::SecretId, std::optional<base::SecretString>>>{}, context.secrets);
  return request;
}

asio::awaitable<ConnectOutcome> connect_and_listen(const ForwardRun& run, std::shared_ptr<ssh::Prompter> handler,
                                                   std::optional<ssh::Duration> limit, base::CancelReceiver stop,
                                                   ClientReceiver* clients) {
  // The values are given in the order of the struct's fields. This is the last use of `run`, so
  // the caller must keep it alive only until here, while `clients` is used until the function
  // returns.
  ConnectInputs in{forward_connect_request(run.context),
                   ssh::duplicate_connect_plan(run.plan),
                   std::move(handler),
                   run.timings.steps,
                   limit,
                   run.kind == hosts::ForwardKind::Remote,
                   normalise_host(run.bind_host),
                   run.bind_port};
  const auto ex = co_await asio::this_coro::executor;
  auto done = std::make_shared<base::OneShot<ConnectOutcome>>();
  auto signal = std::make_shared<asio::cancellation_signal>();
  asio::co_spawn(ex, connect_branch(std::move(in)),
                 asio::bind_cancellation_slot(signal->slot(), [done, signal](std::exception_ptr e, ConnectOutcome o) {
                   // A cancelled branch ends by an exception, and one that ends so counts as
                   // stopped.
                   if (e) o = ConnectStopped{};
                   done->send(std::move(o));
                 }));
  bool clients_left = clients != nullptr;
  for (;;) {
    // The stop is looked at before the result, so it wins when both are there in the same turn.
    // The branch is told to end but is not waited for.
    if (stop.changed()) {
      signal->emit(asio::cancellation_type::terminal);
      co_return ConnectStopped{};
    }
    if (done->ready()) {
      auto outcome = done->take();
      if (!outcome) co_return ConnectStopped{};
      co_return std::move(*outcome);
    }
    // Takes all clients queued so far. An empty queue ends the loop until the next wake-up, while
    // a closed one can bring nobody else and is left out of the waits from then on.
    while (clients_left) {
      auto client = clients->try_recv();
      if (client) continue;  // dropped: nobody carries it while the connection is made
      if (client.error() == base::RecvError::Closed) clients_left = false;
      break;
    }
    std::vector<base::WaitSource*> sources{&stop, done.get()};
    if (clients_left) sources.push_back(clients);
    co_await wait_any(sources, std::nullopt);
  }
}

// Gives back a text when the destination can't be reached, which the user sees as a notice, and
// nothing in the other cases.
asio::awaitable<TaskOutcome> serve_forwarded_channel(ssh::ForwardedOpen open, std::string target_host,
                                                     std::uint16_t target_port,
                                                     std::shared_ptr<ssh::SshSession> session, ForwardTimings timings) {
  const auto ex = co_await asio::this_coro::executor;
  ConnectionScope scope(ex, timings);
  const std::string host = normalise_host(target_host);
  auto connecting = ssh::connect_tcp(scope.task, host, target_port);
  auto fd = co_await scope.task.run_time_limited(timings.local_connect, std::move(connecting));
  if (!fd) {
    // The channel has not been accepted yet, so the server can still be told that the open failed.
    open.refuse();
    co_return forward_text(
        "forward.error.local_target_failed",
        {{"target", hosts::format_address_port(host, target_port)}, {"reason", local_failure_reason(fd.error())}});
  }
  // The socket below must be given its address family, and the connected descriptor is asked for
  // it, as the host may have been a name that led to either IPv4 or IPv6.
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  ::getsockname(*fd, reinterpret_cast<sockaddr*>(&local), &length);
  asio::ip::tcp::socket socket(ex);
  std::error_code ec;
  // From a successful assign on, the socket owns the descriptor and closes it on every way out.
  // Only when assign fails does the descriptor have to be closed by hand.
  socket.assign(local.ss_family == AF_INET6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4(), *fd, ec);
  if (ec) {
    ::close(*fd);
    co_return std::nullopt;
  }
  auto accepted = open.accept(std::move(session));
  if (!accepted) co_return std::nullopt;
  co_await copy_both_ways(scope.task, socket, *accepted);
  co_return std::nullopt;
}

}  // namespace korvane::forward
