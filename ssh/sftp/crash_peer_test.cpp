// A transfer program killed with SIGKILL mid-data and at every step of the safe
// replace: a new run on the same data folder finishes the work, every target
// equals its source, the old target survives each kill point, and nothing is
// left behind.

#include <gtest/gtest.h>

#include <fstream>

#include "base/digest.h"
#include "ssh/peer_fixture.h"
#include "testsupport/process.h"

namespace korvane::ssh::sftp {
namespace {

namespace fs = std::filesystem;
using ssh::testing::PeerWorld;
using ssh::testing::read_text;

std::string content(std::size_t size, char seed) {
  std::string s(size, seed);
  for (std::size_t i = 0; i < size; i += 4096) s[i] = static_cast<char>(i / 4096);
  return s;
}

fs::path runner() { return fs::path(std::getenv("KORVANE_BINARY_DIR")) / "ssh" / "sftp_transfer_runner"; }

testsupport::RunResult run_once(const testsupport::SshdServer& server, const PeerWorld& world, const std::string& mode,
                                const fs::path& source, const fs::path& folder, const std::string& stage) {
  return testsupport::run({runner().string(), world.data.path().string(), std::to_string(server.port()),
                           server.user(), server.client_key().string(), mode, source.string(), folder.string(), stage},
                          std::chrono::seconds(120));
}

std::vector<fs::path> leftovers(const fs::path& folder, const PeerWorld& world) {
  std::vector<fs::path> out;
  for (auto& e : fs::recursive_directory_iterator(folder)) {
    const auto n = e.path().filename().string();
    if (n.ends_with(".filepart") || n.ends_with(".backup")) out.push_back(e.path());
  }
  for (auto sub : {"upload-resume", "download-resume"})
    if (fs::exists(world.data.path() / sub))
      for (auto& e : fs::directory_iterator(world.data.path() / sub)) out.push_back(e.path());
  return out;
}

bool old_survives(const fs::path& folder, const std::string& old) {
  for (auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file() && read_text(e.path()) == old) return true;
  return false;
}

TEST(SftpCrashPeer, AnUploadKilledAtEveryStepResumesIntact) {
  for (std::string stage : {"data", "Writing", "BackingUp", "renamed", "Publishing"}) {
    SCOPED_TRACE(stage);
    testsupport::SshdServer server;
    PeerWorld world;
    world.trust(server);
    testsupport::TempDir local{"korvane-local"}, remote{"korvane-remote"};
    const auto fresh = content(6 * 1024 * 1024 + 3, 'n');
    const auto old = content(200'000, 'o');
    std::ofstream(local.path() / "f", std::ios::binary) << fresh;
    std::ofstream(remote.path() / "f", std::ios::binary) << old;
    auto killed = run_once(server, world, "upload", local.path() / "f", remote.path(), stage);
    ASSERT_EQ(killed.exit_code, -1) << killed.output;
    EXPECT_TRUE(old_survives(remote.path(), old)) << "the old target or its backup is there";
    auto again = run_once(server, world, "upload", local.path() / "f", remote.path(), "none");
    ASSERT_EQ(again.exit_code, 0) << again.output;
    EXPECT_EQ(base::sha256_hex(read_text(remote.path() / "f")), base::sha256_hex(fresh));
    EXPECT_EQ(leftovers(remote.path(), world), std::vector<fs::path>{});
  }
}

TEST(SftpCrashPeer, ADownloadKilledMidDataResumesIntact) {
  testsupport::SshdServer server;
  PeerWorld world;
  world.trust(server);
  testsupport::TempDir local{"korvane-local"}, remote{"korvane-remote"};
  const auto fresh = content(24 * 1024 * 1024 + 5, 'd');
  std::ofstream(remote.path() / "f", std::ios::binary) << fresh;
  auto killed = run_once(server, world, "download", remote.path() / "f", local.path(), "data");
  ASSERT_EQ(killed.exit_code, -1) << killed.output;
  ASSERT_TRUE(fs::exists(local.path() / "f.filepart"));
  auto again = run_once(server, world, "download", remote.path() / "f", local.path(), "none");
  ASSERT_EQ(again.exit_code, 0) << again.output;
  EXPECT_NE(again.output.find("question 1"), std::string::npos) << "the partial file was offered for resuming";
  EXPECT_EQ(base::sha256_hex(read_text(local.path() / "f")), base::sha256_hex(fresh));
  EXPECT_EQ(leftovers(local.path(), world), std::vector<fs::path>{});
}

}  // namespace
}  // namespace korvane::ssh::sftp
