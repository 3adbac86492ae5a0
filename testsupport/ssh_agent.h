#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace korvane::testsupport {

// A real OpenSSH ssh-agent on a socket in a temporary folder, ended when the
// object dies.
class SshAgent {
 public:
  SshAgent();
  SshAgent(const SshAgent&) = delete;
  SshAgent& operator=(const SshAgent&) = delete;
  ~SshAgent();

  const std::filesystem::path& socket() const { return socket_; }
  // Loads a private key (without passphrase) into the agent with ssh-add.
  void add(const std::filesystem::path& key) const;
  // Removes every key.
  void clear() const;

 private:
  TempDir dir_{"korvane-agent"};
  std::filesystem::path socket_;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace korvane::testsupport
