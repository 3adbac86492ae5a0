#include "ssh/worker.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <optional>
#include <system_error>

#include "i18n/lookup.h"
#include "ssh/transport.h"

namespace korvane::ssh {
namespace {

std::string runtime_failed_text() {
  const auto hit = i18n::lookup(i18n::locale_name(i18n::current_locale_value()), "ssh.terminal.runtime_failed");
  return hit ? std::string(hit->text) : std::string("ssh.terminal.runtime_failed");
}

}  // namespace

SshTransportFactory::SshTransportFactory(ConnectRequest request, ConnectPlan plan,
                                         std::vector<std::string> login_commands, TerminalTimings timings)
    : request_(std::move(request)),
      plan_(std::move(plan)),
      login_commands_(std::move(login_commands)),
      timings_(timings) {}

std::unique_ptr<terminal::TransportRun> SshTransportFactory::make_transport() {
  ConnectPlan plan = duplicate_connect_plan(plan_);
  if (legacy_allowed_) plan.legacy_algorithms = true;
  return std::make_unique<SshTransportRun>(request_, std::move(plan), timings_);
}

std::expected<void, terminal::TransportError> SshTransportRun::run(terminal::TerminalSize size,
                                                                    terminal::CommandReceiver commands,
                                                                    terminal::EventSender events) {
  std::optional<asio::io_context> io;
  try {
    io.emplace(1);
  } catch (const std::system_error&) {
    return std::unexpected(terminal::TransportError{runtime_failed_text()});
  }
  std::optional<std::optional<std::string>> failure;
  asio::co_spawn(
      *io,
      [&]() -> asio::awaitable<void> {
        SessionInputs inputs{request_, duplicate_connect_plan(plan_), timings_, size, std::move(commands), std::move(events)};
        failure = co_await run_ssh_terminal_session(std::move(inputs));
        io->stop();  // helpers (the command dispatcher, SFTP pumps) end with the runtime
      },
      asio::detached);
  io->run();
  io.reset();  // frames of the helpers, and with them every channel, go on this thread
  if (failure && *failure) return std::unexpected(terminal::TransportError{std::move(**failure)});
  return {};
}

}  // namespace korvane::ssh
