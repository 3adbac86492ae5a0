/*
 * Logs into a server over a child process's pipes and, when the login fails, checks whether the
 * child's own exit explains it. The stream moves into the session set-up while the child handle
 * stays here, so the ending can still be asked for afterwards.
 */
#include "ssh/route/proxy_command.h"

namespace korvane::ssh {

asio::awaitable<Result<ConnectedSession>> connect_via_proxy_command(ConnectionTask& task, const std::string& command,
                                                                    const ConnectPlan& plan,
                                                                    const ConnectRequest& request,
                                                                    std::shared_ptr<keychain::SecretSource> secrets,
                                                                    std::optional<std::string> jump_host) {
  auto started = net::start_proxy_command(task.executor(), command, plan);
  if (!started) co_return std::unexpected(Error(started.error()));
  auto child = started->child;
  auto establish = establish_session(task, std::move(started->stream), request, plan, std::move(secrets),
                                     task.timings().proxy_command_handshake, std::move(jump_host));
  auto session = co_await std::move(establish);
  if (session) co_return session;
  // A cancel is returned as it is, without waiting on the command's ending.
  if (const auto* c = session.error().get<ConnectError>(); c && c->kind == ConnectError::Kind::Cancelled)
    co_return session;
  // The set-up failed: if the command has ended, say how.
  auto ending = net::proxy_command_ending(std::move(child));
  auto exited = co_await std::move(ending);
  if (!exited) co_return session;
  // The exit becomes the outer error and the set-up failure its cause, so neither is lost.
  co_return std::unexpected(Error(*exited, session.error()));
}

}  // namespace korvane::ssh
