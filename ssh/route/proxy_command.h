#pragma once

// An SSH session carried by a proxy command's standard input and output.

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>

#include "net/proxy_command.h"
#include "ssh/connection/connect_plan.h"
#include "ssh/connection/connect_request.h"
#include "ssh/connection/session.h"
#include "ssh/connection/timed_step.h"
#include "ssh/error.h"

namespace korvane::ssh {

// Runs the expanded command with /bin/sh -c and sets up the SSH session over its
// standard input and output; when the set-up fails and the command has ended,
// the failure names its exit code and last error lines.
asio::awaitable<Result<ConnectedSession>> connect_via_proxy_command(ConnectionTask& task, const std::string& command,
                                                                    const ConnectPlan& plan,
                                                                    const ConnectRequest& request,
                                                                    std::shared_ptr<keychain::SecretSource> secrets,
                                                                    std::optional<std::string> jump_host);

}  // namespace korvane::ssh
