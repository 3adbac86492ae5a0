#include "ssh/connect.h"

#include "ssh/route.h"
#include "ssh/timed_step.h"

namespace korvane::ssh {

asio::awaitable<Result<ConnectedSession>> connect_ssh_with_secrets(ConnectionTask& task, const ConnectRequest& request,
                                                                   const ConnectPlan& plan,
                                                                   std::shared_ptr<SecretSource> secrets) {
  if (std::holds_alternative<ProxyCommandRoute>(plan.route))
    co_return std::unexpected(Error(RouteError{RouteError::Kind::ProxyCommandUnsupported}));
  auto stream = co_await follow_route(task, plan, request, secrets);
  if (!stream) co_return std::unexpected(stream.error());
  auto established = establish_session(task, std::move(*stream), request, plan, std::move(secrets),
                                       task.timings().handshake, std::nullopt);
  co_return co_await std::move(established);
}

asio::awaitable<Result<ConnectedSession>> connect_ssh(ConnectionTask& task, const ConnectRequest& request,
                                                      const ConnectPlan& plan) {
  co_return co_await connect_ssh_with_secrets(task, request, plan, request.secrets);
}

}  // namespace korvane::ssh
