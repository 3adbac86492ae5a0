// Real known_hosts lines: ssh-keyscan against the loopback sshd writes them, ssh-keygen -H
// hashes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/read_rest.h"
#include "host/import/known_hosts.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"

namespace korvane::host {
namespace {

// Scans a live server, reads the plain lines, then hashes the same lines and reads them again: the
// host found the first time must turn into a count the second time.
TEST(KnownHostsPeer, ReadsScannedLinesAndCountsHashedOnes) {
  for (const char* program : {"ssh-keyscan", "ssh-keygen"})
    if (!testsupport::find_program(program)) GTEST_SKIP() << "no " << program;
  testsupport::SshdServer sshd;
  const auto port = std::to_string(sshd.port());
  const auto scan = testsupport::run({"ssh-keyscan", "-p", port, "-t", "ed25519,rsa,ecdsa", "127.0.0.1"});
  ASSERT_EQ(scan.exit_code, 0) << scan.output;
  // keyscan's progress comments go to standard error, which run() folds in; they are "#" lines.
  const auto found = read_known_hosts(scan.output);
  // Up to three key types are scanned, one line each, yet they share a host and port and so give
  // one candidate.
  ASSERT_EQ(found.candidates.size(), 1u) << scan.output;
  EXPECT_EQ(found.candidates[0].address, "127.0.0.1");
  EXPECT_EQ(found.candidates[0].port, sshd.port());
  EXPECT_EQ(found.hashed_skipped, 0u);

  testsupport::TempDir dir;
  std::string lines;
  std::istringstream in(scan.output);
  // Leaves out comments and blanks, so each newline in the text stands for one key line.
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line.front() != '#') lines += line + "\n";
  const auto file = dir.write("known_hosts", lines);
  // ssh-keygen -H rewrites the file in place, so the result is read from the file and not from the
  // output.
  const auto hash = testsupport::run({"ssh-keygen", "-H", "-f", file.string()});
  ASSERT_EQ(hash.exit_code, 0) << hash.output;
  std::ifstream hashed_file(file);
  const std::string hashed = base::read_rest(hashed_file);
  const auto hashed_found = read_known_hosts(hashed);
  EXPECT_TRUE(hashed_found.candidates.empty()) << hashed;
  EXPECT_EQ(hashed_found.hashed_skipped, static_cast<std::uint64_t>(std::ranges::count(lines, '\n')));
  // Without this, zero lines and zero hashed entries would pass as equal.
  EXPECT_GT(hashed_found.hashed_skipped, 0u);
}

}  // namespace
}  // namespace korvane::host
