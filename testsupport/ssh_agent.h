#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace korvane::testsupport {

// A real OpenSSH ssh-agent on a socket in a temporary folder, ended when the
// object dies.
class SshAgent {
 public:
  // `env` is added to the agent's environment (its askpass program, say).
  explicit SshAgent(const std::vector<std::string>& env = {});
  SshAgent(const SshAgent&) = delete;
  SshAgent& operator=(const SshAgent&) = delete;
  ~SshAgent();

  const std::filesystem::path& socket() const { return socket_; }
  // Loads a private key (without passphrase) into the agent with ssh-add; with
  // `confirm`, the agent asks its askpass program before each use of the key.
  void add(const std::filesystem::path& key, bool confirm = false) const;
  // Removes every key.
  void clear() const;

 private:
  TempDir dir_{"korvane-agent"};
  std::filesystem::path socket_;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace korvane::testsupport
