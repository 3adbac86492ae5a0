#pragma once

// A connection carried by a proxy command's standard input and output.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "ssh/connection/connect_plan.h"
#include "ssh/connection/connect_request.h"
#include "ssh/error.h"
#include "ssh/connection/session.h"

namespace korvane::ssh {

class ConnectionTask;

// A value for "%h", "%n" or "%r": refused when it could pass for an option or
// holds blanks, control characters or shell characters.
std::expected<std::string, RouteError> check_proxy_value(char token, const std::string& value);

// Fills "%h"/"%n" (host), "%p" (port), "%r" (user), "%d" (home folder) and "%%"
// into the template. Every filled-in text except the port is single-quoted for
// /bin/sh.
std::expected<std::string, RouteError> expand_proxy_command(const std::string& command, const std::string& host,
                                                            std::uint16_t port, const std::string& user);

// The last three non-blank lines of a command's error output.
std::string summarize_proxy_output(const std::string& bytes);

// Runs the expanded command with /bin/sh -c and sets up the SSH session over its
// standard input and output; when the set-up fails and the command has ended,
// the failure names its exit code and last error lines.
asio::awaitable<Result<ConnectedSession>> connect_via_proxy_command(ConnectionTask& task, const std::string& command,
                                                                    const ConnectPlan& plan,
                                                                    const ConnectRequest& request,
                                                                    std::shared_ptr<keychain::SecretSource> secrets,
                                                                    std::optional<std::string> jump_host);

// The plain byte stream of the expanded command's standard input and output, for a
// connection that is not SSH (telnet). The command ends with the stream's carrier.
asio::awaitable<Result<RouteStream>> open_proxy_command_stream(ConnectionTask& task, const std::string& command,
                                                               const ConnectPlan& plan);

}  // namespace korvane::ssh
