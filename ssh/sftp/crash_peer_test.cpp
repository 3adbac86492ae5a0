// A transfer program killed with SIGKILL mid-data (held there by a relay) and at every step of the safe
// replace: a new run on the same data folder finishes the work, every target
// equals its source, the old target survives each kill point, and nothing is
// left behind.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <limits>
#include <thread>

#include "base/digest.h"
#include "base/unique_fd.h"
#include "ssh/testing/peer_fixture.h"
#include "testsupport/ports.h"
#include "testsupport/process.h"
#include "testsupport/wait.h"

namespace korvane::ssh::sftp {
namespace {

namespace fs = std::filesystem;
using ssh::testing::PeerWorld;
using ssh::testing::read_text;

// Every byte is `seed` except the first of each 4096-byte block, which holds the block's index
// modulo 256. A block lost or put in a neighbour's place therefore changes the digest; blocks 1
// MiB apart look alike.
std::string content(std::size_t size, char seed) {
  std::string s(size, seed);
  for (std::size_t i = 0; i < size; i += 4096) s[i] = static_cast<char>(i / 4096);
  return s;
}

// Needs KORVANE_BINARY_DIR in the environment.
fs::path runner() {
  return fs::path(std::getenv("KORVANE_BINARY_DIR")) / "ssh" / "sftp_transfer_runner";
}

// False once the peer is gone. One send may take only part of the data, so the loop carries on
// from where it stopped.
bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // Without MSG_NOSIGNAL, writing to a client that was just killed would raise SIGPIPE and end
    // the test process too.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A TCP relay to the server. Its first connection stops passing bytes, both ways,
// once `limit` bytes have gone through, until the client dies: a run killed then is
// killed mid-data, however fast the machine. Later connections pass freely.
class StallingRelay {
 public:
  StallingRelay(std::uint16_t target, std::size_t limit)
      : target_(target), limit_(limit), listener_(testsupport::listen_on_loopback(port_)) {
    // Started in the body, not in the initializer list: the loop uses `pumps_`, which is declared
    // after `accepting_` and must exist first.
    accepting_ = std::thread([this] { accept_loop(); });
  }
  // The accepting thread is joined first, so that `pumps_` can no longer grow while it is walked.
  // The 50 ms poll timeouts let each thread notice `stopping_`.
  ~StallingRelay() {
    stopping_ = true;
    accepting_.join();
    for (auto& t : pumps_) t.join();
  }
  std::uint16_t port() const { return port_; }
  // Never goes back to false, so it tells that the first connection was held at some time, even
  // after its client died.
  bool stalled() const { return stalled_.load(); }

 private:
  void accept_loop() {
    bool first = true;
    while (!stopping_) {
      pollfd p{listener_.get(), POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      base::UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (client.get() < 0) continue;
      base::UniqueFd server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(target_);
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      // A failed connect closes both sockets and leaves `first` set, so the limit goes to the
      // first connection that reaches the server.
      if (::connect(server.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) continue;
      const std::size_t limit = first ? limit_ : std::numeric_limits<std::size_t>::max();
      first = false;
      // The thread's function owns both sockets: when `pump` returns they close, and the side
      // still alive sees the connection end.
      pumps_.emplace_back(
          [this, c = std::move(client), s = std::move(server), limit]() mutable { pump(c.get(), s.get(), limit); });
    }
  }
  // `passed` counts both directions together, the handshake and protocol bytes included, so less
  // file data than `limit` has gone through at the stall.
  void pump(int client, int server, std::size_t limit) {
    std::size_t passed = 0;
    char buffer[65536];
    while (!stopping_) {
      const bool open = passed < limit;
      if (!open) stalled_ = true;
      // Stalled: only watch for the client going away.
      pollfd p[2] = {{client, static_cast<short>(open ? POLLIN : POLLRDHUP), 0},
                     {server, static_cast<short>(open ? POLLIN : 0), 0}};
      if (::poll(p, 2, 50) <= 0) continue;
      if (!open) {
        // The system closes a killed client's socket, which shows here as a hangup. Waiting for
        // POLLIN instead would wake at once, again and again, for bytes that are left unread on
        // purpose.
        if (p[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) return;
        continue;
      }
      for (int i = 0; i < 2; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        // Never reads past the limit: with a limit of 4194306 and 4194300 passed, room is 6.
        const std::size_t room = std::min(sizeof buffer, limit - passed);
        const ssize_t n = ::read(p[i].fd, buffer, room);
        // An end or error on either side ends both directions; no half-open connection is kept.
        if (n <= 0) return;
        if (!send_all(p[1 - i].fd, buffer, static_cast<std::size_t>(n))) return;
        passed += static_cast<std::size_t>(n);
        // Without this the other side would be read with a room of 0, and the 0 returned would
        // pass for an end of stream: the connection would close instead of stalling.
        if (passed >= limit) break;
      }
    }
  }

  // `port_` must stay declared before `listener_`: listening fills it in, and a later `= 0` would
  // wipe the number.
  std::uint16_t target_, port_ = 0;
  std::size_t limit_;
  base::UniqueFd listener_;
  std::atomic<bool> stopping_{false}, stalled_{false};
  std::thread accepting_;
  std::vector<std::thread> pumps_;
};

// The order is the runner's positional command line. `stage` names the step at which the run dies;
// "none" lets it go on.
std::vector<std::string> runner_args(std::uint16_t port, const testsupport::SshdServer& server, const PeerWorld& world,
                                     const std::string& mode, const fs::path& source, const fs::path& folder,
                                     const std::string& stage) {
  return {runner().string(),
          world.data.path().string(),
          std::to_string(port),
          server.user(),
          server.client_key().string(),
          mode,
          source.string(),
          folder.string(),
          stage};
}

// Both runs of a test go through the relay: the resume records know the port.
struct Route {
  Route(const testsupport::SshdServer& server, const PeerWorld& world, std::size_t stall_after)
      : relay(server.port(), stall_after) {
    world.trust(server);
    // Clients look up a port other than 22 as "[host]:port", so the server's key is needed under
    // the relay's port as well. Appending keeps the entries already there.
    std::ofstream(world.known_hosts(), std::ios::app)
        << "[127.0.0.1]:" << relay.port() << " " << server.host_public_key();
  }
  StallingRelay relay;
};

testsupport::RunResult run_once(const testsupport::SshdServer& server, const PeerWorld& world, const Route& route,
                                const std::string& mode, const fs::path& source, const fs::path& folder,
                                const std::string& stage) {
  return testsupport::run(runner_args(route.relay.port(), server, world, mode, source, folder, stage),
                          std::chrono::seconds(120));
}

// Starts a run, waits until the relay holds it mid-data and kills it there.
testsupport::RunResult kill_mid_data(const testsupport::SshdServer& server, const PeerWorld& world, const Route& route,
                                     const std::string& mode, const fs::path& source, const fs::path& folder) {
  const auto log = world.data.path() / "killed-run.log";
  testsupport::ChildProcess child(runner_args(route.relay.port(), server, world, mode, source, folder, "none"), log);
  // Also ends when the child exits early, so a run that fails before the stall is reported with
  // its own exit code and log.
  testsupport::wait_until([&] { return route.relay.stalled() || !child.running(); }, std::chrono::minutes(2));
  if (route.relay.stalled()) ::kill(child.pid(), SIGKILL);
  testsupport::RunResult out;
  // -2 marks a child that did not end in time, distinct from the -1 the tests expect of a killed
  // run.
  out.exit_code = child.wait_for(std::chrono::seconds(30)).value_or(-2);
  out.output = read_text(log);
  return out;
}

// Partial files and backups at any depth of `folder`, and whatever lies in the two resume record
// folders. A record folder that was never made counts as empty.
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

// Any file name will do, since the replace may have moved the old content to a backup.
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
    const std::size_t size = 6 * 1024 * 1024 + 3;
    // For "data" the relay stalls after 4194306 of 6291459 bytes; for the other stages it never
    // stalls and the run dies at the named step.
    Route route(server, world, stage == "data" ? size * 2 / 3 : std::numeric_limits<std::size_t>::max());
    testsupport::TempDir local{"korvane-local"}, remote{"korvane-remote"};
    const auto fresh = content(size, 'n');
    const auto old = content(200'000, 'o');
    // The temporary stream closes at the end of the statement, so the whole file is written before
    // a run starts.
    std::ofstream(local.path() / "f", std::ios::binary) << fresh;
    std::ofstream(remote.path() / "f", std::ios::binary) << old;
    auto killed = stage == "data" ? kill_mid_data(server, world, route, "upload", local.path() / "f", remote.path())
                                  : run_once(server, world, route, "upload", local.path() / "f", remote.path(), stage);
    ASSERT_EQ(killed.exit_code, -1) << killed.output;
    // Must come before the second run, which replaces the old target and removes its backup.
    EXPECT_TRUE(old_survives(remote.path(), old)) << "the old target or its backup is there";
    // Same data folder, port and paths as the killed run, so that its resume record is found.
    auto again = run_once(server, world, route, "upload", local.path() / "f", remote.path(), "none");
    ASSERT_EQ(again.exit_code, 0) << again.output;
    EXPECT_EQ(base::sha256_hex(read_text(remote.path() / "f")), base::sha256_hex(fresh));
    EXPECT_EQ(leftovers(remote.path(), world), std::vector<fs::path>{});
  }
}

TEST(SftpCrashPeer, ADownloadKilledMidDataResumesIntact) {
  testsupport::SshdServer server;
  PeerWorld world;
  // Must not fall below kResumableSize: a smaller file is kept in memory until it is read, and a
  // kill mid-data would leave no partial file.
  const std::size_t size = 12 * 1024 * 1024 + 5;
  Route route(server, world, size * 2 / 3);
  testsupport::TempDir local{"korvane-local"}, remote{"korvane-remote"};
  const auto fresh = content(size, 'd');
  std::ofstream(remote.path() / "f", std::ios::binary) << fresh;
  auto killed = kill_mid_data(server, world, route, "download", remote.path() / "f", local.path());
  ASSERT_EQ(killed.exit_code, -1) << killed.output;
  ASSERT_TRUE(fs::exists(local.path() / "f.filepart"));
  auto again = run_once(server, world, route, "download", remote.path() / "f", local.path(), "none");
  ASSERT_EQ(again.exit_code, 0) << again.output;
  // The record is saved before the partial file is opened, so the new run knows the partial as its
  // own and asks whether to resume. Without this check a download restarted from 0 would pass too.
  EXPECT_NE(again.output.find("question 1"), std::string::npos) << "the partial file was offered for resuming";
  EXPECT_EQ(base::sha256_hex(read_text(local.path() / "f")), base::sha256_hex(fresh));
  EXPECT_EQ(leftovers(local.path(), world), std::vector<fs::path>{});
}

}  // namespace
}  // namespace korvane::ssh::sftp
