#pragma once

// A connection carried by a proxy command's standard input and output.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "net/connect_plan.h"
#include "net/error.h"
#include "net/route.h"

namespace korvane::net {

class ConnectionTask;

// A value for "%h", "%n" or "%r": refused when it could pass for an option or
// holds blanks, control characters or shell characters.
std::expected<std::string, RouteError> check_proxy_value(char token, const std::string& value);

// Fills "%h"/"%n" (host), "%p" (port), "%r" (user), "%d" (home folder) and "%%"
// into the template. The host and the user go in as they are, since `check_proxy_value`
// refuses any character the shell reads specially; the home folder is quoted for /bin/sh
// to suit the template's quotes around it.
std::expected<std::string, RouteError> expand_proxy_command(const std::string& command, const std::string& host,
                                                            std::uint16_t port, const std::string& user);

// The last three non-blank lines of a command's error output.
std::string summarize_proxy_output(const std::string& bytes);

// The running command as its watchers see it.
struct ProxyCommandChild;

// A started command: its standard input and output as the stream, whose carrier ends
// the command when the stream's user lets go of it.
struct StartedProxyCommand {
  RouteStream stream;
  std::shared_ptr<ProxyCommandChild> child;
};

// Expands the plan's target into the command and runs it with /bin/sh -c.
Result<StartedProxyCommand> start_proxy_command(const asio::any_io_executor& executor, const std::string& command,
                                                const ConnectPlan& plan);

// After what was set up over the stream failed: how the command ended (its exit code
// and last error lines), or nothing when it still runs a moment later.
asio::awaitable<std::optional<RouteError>> proxy_command_ending(std::shared_ptr<ProxyCommandChild> child);

// The plain byte stream of the expanded command's standard input and output, for a
// connection that is not SSH (telnet). The command ends with the stream's carrier.
asio::awaitable<Result<RouteStream>> open_proxy_command_stream(ConnectionTask& task, const std::string& command,
                                                               const ConnectPlan& plan);

}  // namespace korvane::net
