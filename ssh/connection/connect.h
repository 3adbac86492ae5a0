#pragma once

// The connect entry: from a plan to an authenticated session.

#include <asio/awaitable.hpp>

#include <memory>

#include "ssh/connection/connect_plan.h"
#include "ssh/connection/connect_request.h"
#include "ssh/error.h"
#include "ssh/connection/session.h"
#include "ssh/connection/timed_step.h"

namespace korvane::ssh {

asio::awaitable<Result<ConnectedSession>> connect_ssh(ConnectionTask& task, const ConnectRequest& request,
                                                      const ConnectPlan& plan);

// As connect_ssh, but the login reads and remembers secrets through `secrets`.
asio::awaitable<Result<ConnectedSession>> connect_ssh_with_secrets(ConnectionTask& task, const ConnectRequest& request,
                                                                   const ConnectPlan& plan,
                                                                   std::shared_ptr<keychain::SecretSource> secrets);

}  // namespace korvane::ssh
