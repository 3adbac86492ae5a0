#pragma once

// OpenSSH's sftp client running one batch of commands against a loopback sshd, timed: the
// figure that the benchmarks over a remote folder or file stand beside.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "base/read_rest.h"
#include "bench/peer_peak.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"

namespace korvane::bench {

struct SftpRun {
  double seconds = 0;
  long peak_kib = 0;  // sftp's own peak, sampled from its /proc
};

// `sftp -b BATCH` with `commands` written into BATCH under `scratch`: its wall seconds and
// its peak memory, or none on failure, which is printed.
inline std::optional<SftpRun> run_sftp_batch(const testsupport::SshdServer& server,
                                             const std::filesystem::path& known_hosts,
                                             const std::filesystem::path& scratch, const std::string& commands) {
  const auto batch = scratch / "sftp-batch";
  const auto log = scratch / "sftp-batch.log";
  std::ofstream(batch) << commands;
  const auto t0 = std::chrono::steady_clock::now();
  testsupport::ChildProcess sftp(
      {"sftp", "-q", "-F", "/dev/null", "-b", batch.string(), "-P", std::to_string(server.port()), "-i",
       server.client_key().string(), "-o", "UserKnownHostsFile=" + known_hosts.string(), "-o",
       "StrictHostKeyChecking=yes", "-o", "BatchMode=yes", "-o", "IdentitiesOnly=yes", server.user() + "@127.0.0.1"},
      log);
  PeerPeak peak(sftp.pid());
  const auto code = sftp.wait_for(std::chrono::minutes(10));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  peak.stop();
  if (code != 0) {
    std::ifstream in(log);
    const std::string output = base::read_rest(in);
    std::fprintf(stderr, "sftp failed (%d): %.400s\n", code.value_or(-1), output.c_str());
    return std::nullopt;
  }
  return SftpRun{seconds, peak.kib()};
}

}  // namespace korvane::bench
