#pragma once

// OpenSSH's client on a master connection to a loopback sshd, for the benchmarks that set
// a command run on a connection already open beside ours: the master is made once, each
// run is a client that only opens a channel on it, so that neither side pays a handshake.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/scratch.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"

namespace korvane::bench {

class OpenSshMaster {
 public:
  OpenSshMaster(const testsupport::SshdServer& server, const std::filesystem::path& known_hosts,
                const std::filesystem::path& control)
      : base_{"ssh",
              "-F",
              "/dev/null",
              "-S",
              control.string(),
              "-p",
              std::to_string(server.port()),
              "-i",
              server.client_key().string(),
              "-o",
              "UserKnownHostsFile=" + known_hosts.string(),
              "-o",
              "StrictHostKeyChecking=yes",
              "-o",
              "BatchMode=yes",
              "-o",
              "IdentitiesOnly=yes"},
        target_(server.user() + "@127.0.0.1"),
        master_(with({"-M", "-N", target_})) {
    for (int tries = 0; testsupport::run(with({"-O", "check", target_})).exit_code != 0; ++tries) {
      must(tries < 200, "ssh master connection");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // The client running `command` on the master's connection.
  std::vector<std::string> client(const std::string& command) const {
    return with({"-o", "ControlMaster=no", target_, command});
  }

 private:
  std::vector<std::string> with(std::vector<std::string> tail) const {
    std::vector<std::string> args = base_;
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
  }

  std::vector<std::string> base_;
  std::string target_;
  testsupport::ChildProcess master_;
};

}  // namespace korvane::bench
