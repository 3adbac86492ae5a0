/*
 * Runs ssh-agent as a child process on a socket in a temporary folder and changes its keys through
 * ssh-add. The constructor returns once the socket exists, so add() and clear() can connect
 * straight away; they find the agent through SSH_AUTH_SOCK, set for that one command and not for
 * the test process.
 */
#include "testsupport/ssh_agent.h"

#include <stdexcept>

#include "testsupport/wait.h"

namespace korvane::testsupport {

SshAgent::SshAgent(const std::vector<std::string>& env) : socket_(dir_.path() / "agent.sock") {
  // -D keeps the agent in the foreground, so that the child held here is the agent itself.
  process_ = std::make_unique<ChildProcess>(std::vector<std::string>{"ssh-agent", "-D", "-a", socket_.string()},
                                            dir_.path() / "agent.log", env);
  if (!wait_until([this] { return std::filesystem::exists(socket_); }, std::chrono::seconds(5)))
    throw std::runtime_error("ssh-agent did not start");
}

SshAgent::~SshAgent() = default;

void SshAgent::add(const std::filesystem::path& key, bool confirm) const {
  std::vector<std::string> argv = {"ssh-add"};
  if (confirm) argv.push_back("-c");
  argv.push_back(key.string());
  auto r = run(argv, std::chrono::seconds(10), {"SSH_AUTH_SOCK=" + socket_.string()});
  // A run that exceeds the 10 seconds has exit code -1 and so throws as well.
  if (r.exit_code != 0) throw std::runtime_error("ssh-add failed: " + r.output);
}

void SshAgent::clear() const {
  run({"ssh-add", "-D"}, std::chrono::seconds(10), {"SSH_AUTH_SOCK=" + socket_.string()});
}

}  // namespace korvane::testsupport
