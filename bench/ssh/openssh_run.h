#pragma once

// What the SSH benchmarks share: CPU seconds from getrusage, and one run of OpenSSH's
// client against a loopback sshd, timed, with its CPU.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "terminal/shell_command.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"

namespace korvane::bench {

// CPU seconds, user and system, of this process (RUSAGE_SELF) or of its reaped children.
inline double cpu_seconds(int who) {
  rusage u{};
  ::getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct OpenSshRun {
  double seconds = 0;
  double cpu = 0;  // the client, with the sh that starts it and what `local_before` runs
};

// `ssh <tty flag> ... '<remote>' > /dev/null` under sh, with `local_before` (such as a
// pipe into it) ahead of it; none on failure, which is printed.
inline std::optional<OpenSshRun> run_openssh(const testsupport::SshdServer& server, const std::filesystem::path& known,
                                             const std::string& tty_flag, const std::string& cipher,
                                             const std::string& remote, const std::string& local_before = {}) {
  const std::string ssh = local_before + "ssh " + tty_flag + " -F /dev/null -c " + cipher +
                          " -o BatchMode=yes -o IdentitiesOnly=yes -i " +
                          terminal::shell_quote(server.client_key().string()) +
                          " -o UserKnownHostsFile=" + terminal::shell_quote(known.string()) +
                          " -o StrictHostKeyChecking=yes -p " + std::to_string(server.port()) + " " + server.user() +
                          "@127.0.0.1 " + terminal::shell_quote(remote) + " > /dev/null";
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = cpu_seconds(RUSAGE_CHILDREN);
  auto r = testsupport::run({"sh", "-c", ssh}, std::chrono::minutes(10));
  if (r.exit_code != 0) {
    std::fprintf(stderr, "ssh failed (%d): %s\n", r.exit_code, r.output.c_str());
    return std::nullopt;
  }
  return OpenSshRun{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                    cpu_seconds(RUSAGE_CHILDREN) - cpu_start};
}

}  // namespace korvane::bench
