/*
 * Gets a session in two stages: a stream to the server along the plan's route, then the handshake
 * and login over it. A proxy command bypasses both calls and yields the session itself.
 */
#include "ssh/connection/connect.h"

#include "ssh/route/proxy_command.h"
#include "ssh/route/route.h"
#include "ssh/connection/timed_step.h"

namespace korvane::ssh {

asio::awaitable<Result<ConnectedSession>> connect_ssh_with_secrets(ConnectionTask& task, const ConnectRequest& request,
                                                                   const ConnectPlan& plan,
                                                                   std::shared_ptr<keychain::SecretSource> secrets) {
  if (const auto* command = std::get_if<ProxyCommandRoute>(&plan.route)) {
    auto through = connect_via_proxy_command(task, command->command, plan, request, std::move(secrets), std::nullopt);
    co_return co_await std::move(through);
  }
  // The secrets are passed without a move because establish_session still needs them afterwards.
  auto stream = co_await follow_route(task, plan, request, secrets);
  if (!stream) co_return std::unexpected(stream.error());
  // The stream changes owner here, and the handshake limit starts to matter only now, after the
  // route has been followed.
  auto established = establish_session(task, std::move(*stream), request, plan, std::move(secrets),
                                       task.timings().handshake, std::nullopt);
  co_return co_await std::move(established);
}

asio::awaitable<Result<ConnectedSession>> connect_ssh(ConnectionTask& task, const ConnectRequest& request,
                                                      const ConnectPlan& plan) {
  co_return co_await connect_ssh_with_secrets(task, request, plan, request.secrets);
}

}  // namespace korvane::ssh
