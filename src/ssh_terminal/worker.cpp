/*
 * Gives every start of a terminal its own SSH run. The factory keeps the request, plan and timings
 * for the life of the tab and hands a run its own set, and the run passes them with the terminal's
 * size to the SSH session inside the network worker.
 */
#include "ssh_terminal/worker.h"

#include "ssh_terminal/transport.h"

namespace korvane::ssh_terminal {

SshTransportFactory::SshTransportFactory(ssh::ConnectRequest request, ssh::ConnectPlan plan,
                                         std::vector<std::string> login_commands, TerminalTimings timings)
    : request_(std::move(request)),
      plan_(std::move(plan)),
      login_commands_(std::move(login_commands)),
      timings_(timings) {}

void SshTransportFactory::add_first_session_line(std::string line) {
  // The first call copies the login lines, so login_commands_ itself stays as it was for
  // reconnects.
  if (!first_session_lines_) first_session_lines_ = login_commands_;
  first_session_lines_->push_back(std::move(line));
}

std::unique_ptr<terminal::TransportRun> SshTransportFactory::make_transport() {
  // The engine has read the lines by now, so dropping the extra ones limits them to this session.
  first_session_lines_.reset();
  ssh::ConnectPlan plan = ssh::duplicate_connect_plan(plan_);
  if (legacy_allowed_) plan.legacy_algorithms = true;
  return std::make_unique<SshTransportRun>(request_, std::move(plan), timings_);
}

std::expected<void, terminal::TransportError> SshTransportRun::run(terminal::TerminalSize size,
                                                                   terminal::CommandReceiver commands,
                                                                   terminal::EventSender events) {
  return run_network_worker(std::move(commands), std::move(events), [this, size](NetworkSession net) {
    return run_ssh_terminal_session(
        SessionInputs{request_, ssh::duplicate_connect_plan(plan_), timings_, size, latest_size_}, std::move(net));
  });
}

}  // namespace korvane::ssh_terminal
