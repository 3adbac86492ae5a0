#pragma once

// OpenSSH's sftp client running one batch of commands against a loopback sshd, timed: the
// figure that the benchmarks over a remote folder or file stand beside.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "testsupport/process.h"
#include "testsupport/sshd.h"

namespace korvane::bench {

// `sftp -b BATCH` with `commands` written into BATCH under `scratch`; its wall seconds, or
// none on failure, which is printed.
inline std::optional<double> run_sftp_batch(const testsupport::SshdServer& server,
                                            const std::filesystem::path& known_hosts,
                                            const std::filesystem::path& scratch, const std::string& commands) {
  const auto batch = scratch / "sftp-batch";
  std::ofstream(batch) << commands;
  const auto t0 = std::chrono::steady_clock::now();
  const auto r = testsupport::run(
      {"sftp", "-q", "-F", "/dev/null", "-b", batch.string(), "-P", std::to_string(server.port()), "-i",
       server.client_key().string(), "-o", "UserKnownHostsFile=" + known_hosts.string(), "-o",
       "StrictHostKeyChecking=yes", "-o", "BatchMode=yes", "-o", "IdentitiesOnly=yes", server.user() + "@127.0.0.1"},
      std::chrono::minutes(10));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (r.exit_code != 0) {
    std::fprintf(stderr, "sftp failed (%d): %.400s\n", r.exit_code, r.output.c_str());
    return std::nullopt;
  }
  return seconds;
}

}  // namespace korvane::bench
