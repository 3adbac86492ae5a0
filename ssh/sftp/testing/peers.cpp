/*
 * Provides the other end of the connection for SFTP tests: a real server process, a scripted
 * responder on a thread, and relays that cut or slice the traffic in between. All of them work
 * over Unix socket pairs, and the test takes the client's descriptor once and hands it to
 * `start_client`. The threads block in `poll` or `read`, so each destructor first shuts the
 * sockets down to wake its thread, then joins it, and closes the descriptors last.
 */
#include "ssh/sftp/testing/peers.h"

#include <poll.h>
#include <sys/socket.h>

#include <asio/steady_timer.hpp>
#include <sys/socket.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>

#include "ssh/sftp/byte_stream.h"
#include "ssh/sftp/wire.h"

namespace korvane::ssh::sftp::testing {

void run_for(asio::io_context& io, std::chrono::milliseconds time) {
  // An `io_context` that ran out of work stays stopped, and would return at once without this
  // restart.
  io.restart();
  io.run_for(time);
}

namespace {
std::pair<int, int> socket_pair() {
  int fds[2];
  // Close-on-exec keeps these descriptors out of server processes started later. A copy held there
  // would keep a connection open after the test had closed its end.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
  return {fds[0], fds[1]};
}
}  // namespace

SftpServerProcess::SftpServerProcess(const std::filesystem::path& root) : SftpServerProcess(root, false) {}

SftpServerProcess::SftpServerProcess(const std::filesystem::path& root, bool as_nobody) {
  auto [ours, theirs] = socket_pair();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  // In the child, `dup2` gives descriptors 0 and 1 without the close-on-exec flag, so they survive
  // `execl` while the originals close. The exit codes tell the failed step: 125 for dropping
  // rights, 126 for the folder, 127 for starting the server.
  if (pid_ == 0) {
    ::dup2(theirs, 0);
    ::dup2(theirs, 1);
    // Groups go first and the user last, because after `setuid` the process may no longer change
    // its groups. When the tests do not run as root, the server simply keeps their user.
    if (as_nobody && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(125);
    if (::chdir(root.c_str()) != 0) ::_exit(126);
    std::string dir = root.string();
    ::execl("/usr/lib/openssh/sftp-server", "sftp-server", "-d", dir.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(theirs);
  fd_ = ours;
}

SftpServerProcess::~SftpServerProcess() {
  // Still ours only if `take_fd` was never called; afterwards the descriptor belongs to the taker.
  if (fd_ >= 0) ::close(fd_);
  kill_now();
}

// Takes over `server_fd`, which the destructor closes.
RelayEnds::RelayEnds(int server_fd) : server_(server_fd) {
  auto [ours, theirs] = socket_pair();
  client_ = ours;
  inner_ = theirs;
}

RelayEnds::~RelayEnds() {
  ::close(inner_);
  ::close(server_);
  if (client_ >= 0) ::close(client_);
}

// Shutting down leaves the descriptor numbers in use, so a pump still running cannot hit a number
// that has been given to something else.
void RelayEnds::shut() {
  ::shutdown(inner_, SHUT_RDWR);
  ::shutdown(server_, SHUT_RDWR);
}

CuttingRelay::CuttingRelay(int server_fd, std::uint8_t type, std::size_t nth)
    : ends_(server_fd), type_(type), nth_(nth) {
  thread_ = std::thread([this] { pump(); });
}

CuttingRelay::~CuttingRelay() {
  ends_.shut();
  thread_.join();
}

// Server bytes are passed on unparsed. Client bytes are gathered into whole packets, since the cut
// has to fall exactly after one of them.
void CuttingRelay::pump() {
  const int inner = ends_.inner(), server = ends_.server();
  std::vector<std::uint8_t> pending;  // client bytes not yet parsed into packets
  std::size_t seen = 0;
  std::uint8_t buf[65536];
  for (;;) {
    pollfd fds[2] = {{inner, POLLIN, 0}, {server, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) return;
    if (fds[1].revents) {
      const ssize_t n = ::read(server, buf, sizeof buf);
      if (n <= 0 || ::write(inner, buf, static_cast<std::size_t>(n)) != n) return;
    }
    if (!fds[0].revents) continue;
    const ssize_t n = ::read(inner, buf, sizeof buf);
    if (n <= 0) return;
    pending.insert(pending.end(), buf, buf + n);
    std::size_t at = 0;
    // Four length bytes and the type byte are the least needed to judge a packet.
    while (pending.size() - at >= 5) {
      const std::uint32_t len = (std::uint32_t{pending[at]} << 24) | (std::uint32_t{pending[at + 1]} << 16) |
                                (std::uint32_t{pending[at + 2]} << 8) | pending[at + 3];
      if (pending.size() - at < 4 + len) break;
      // `seen` grows only for packets of the wanted type. With `nth` 2, the first match passes and
      // the second cuts, after it has been written to the server in full; its answer is never
      // relayed.
      const bool hit = pending[at + 4] == type_ && ++seen == nth_;
      if (::write(server, pending.data() + at, 4 + len) != static_cast<ssize_t>(4 + len)) return;
      at += 4 + len;
      if (hit) {
        // Set before the sockets are shut, so a client that notices the end already finds `cut()`
        // true.
        cut_.store(true);
        ends_.shut();
        return;
      }
    }
    // The start of an incomplete packet stays for the next read: of 30 bytes holding two packets
    // of 13, the last 4 remain.
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

SlicingRelay::SlicingRelay(int server_fd, std::size_t piece) : ends_(server_fd), piece_(piece) {
  thread_ = std::thread([this] { pump(); });
}

SlicingRelay::~SlicingRelay() {
  ends_.shut();
  thread_.join();
}

void SlicingRelay::pump() {
  const int inner = ends_.inner(), server = ends_.server();
  std::uint8_t buf[65536];
  for (;;) {
    pollfd fds[2] = {{inner, POLLIN, 0}, {server, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) return;
    if (fds[1].revents) {
      const ssize_t n = ::read(server, buf, sizeof buf);
      if (n <= 0) return;
      // A read of 10 bytes with a piece of 4 goes out as 4, 4 and 2. The piece has to be at least
      // 1, or `at` would never advance.
      for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
        const std::size_t size = std::min(piece_, static_cast<std::size_t>(n) - at);
        if (::write(inner, buf + at, size) != static_cast<ssize_t>(size)) return;
        at += size;
      }
    }
    if (fds[0].revents) {
      const ssize_t n = ::read(inner, buf, sizeof buf);
      if (n <= 0 || ::write(server, buf, static_cast<std::size_t>(n)) != n) return;
    }
  }
}

std::string pattern_bytes(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  // The added 1 keeps seed 0 from giving state 0, which the shifts and XORs would never leave.
  // Seed 0 starts at 1, steps to 270369 (0x42021) and yields 0x21 as its first byte.
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

int SftpServerProcess::take_fd() {
  return std::exchange(fd_, -1);
}

void SftpServerProcess::kill_now() {
  // Makes a second call harmless, as from the destructor after a test's own kill. It also matters
  // for `kill`, where a pid of -1 would address every process it may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

ScriptedPeer::ScriptedPeer(Script script) : script_(std::move(script)) {
  auto [ours, theirs] = socket_pair();
  fd_ = ours;
  peer_fd_ = theirs;
  thread_ = std::thread([this, fd = theirs] { serve(fd); });
}

ScriptedPeer::~ScriptedPeer() {
  if (fd_ >= 0) ::close(fd_);
  ::shutdown(peer_fd_, SHUT_RDWR);
  thread_.join();
  ::close(peer_fd_);
}

int ScriptedPeer::take_fd() {
  return std::exchange(fd_, -1);
}

std::vector<SeenPacket> ScriptedPeer::seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

void ScriptedPeer::serve(int fd) {
  std::vector<std::uint8_t> in;
  std::uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return;
    in.insert(in.end(), buf, buf + n);
    while (in.size() >= 4) {
      std::uint32_t len =
          (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) | (std::uint32_t{in[2]} << 8) | in[3];
      if (in.size() < 4 + std::size_t{len}) break;
      SeenPacket p;
      p.type = in[4];
      std::size_t skip = 5;
      // INIT carries no id, its version follows the type directly. For other packets a length of 9
      // means type, id and 4 bytes of body.
      if (p.type != fxp::kInit && len >= 5) {
        p.id = (std::uint32_t{in[5]} << 24) | (std::uint32_t{in[6]} << 16) | (std::uint32_t{in[7]} << 8) | in[8];
        skip = 9;
      }
      p.body.assign(in.begin() + skip, in.begin() + 4 + len);
      in.erase(in.begin(), in.begin() + 4 + len);
      {
        // Recorded before the reply goes out, so a test that has its answer finds the packet in
        // `seen()`. The lock is released before the script runs.
        std::lock_guard lock(mutex_);
        seen_.push_back(p);
      }
      auto reply = script_(p);
      std::size_t off = 0;
      while (off < reply.size()) {
        const std::size_t step = dribble ? 1 : reply.size() - off;
        // A dribbling peer is one whose bytes come apart in time: the pause is the point.
        if (dribble) std::this_thread::sleep_for(std::chrono::microseconds(300));
        // `MSG_NOSIGNAL` turns a client that has gone into an error return, where a plain write
        // would raise SIGPIPE and end the test program.
        ssize_t w = ::send(fd, reply.data() + off, step, MSG_NOSIGNAL);
        if (w <= 0) return;
        off += static_cast<std::size_t>(w);
      }
    }
  }
}

std::vector<std::uint8_t> version_packet(std::uint32_t version) {
  return PacketWriter(fxp::kVersion).u32(version).finish();
}

std::vector<std::uint8_t> status_packet(std::uint32_t id, std::uint32_t code, const std::string& message) {
  return PacketWriter(fxp::kStatus).u32(id).u32(code).string(message).string("en").finish();
}

std::vector<std::uint8_t> handle_packet(std::uint32_t id, const std::string& handle) {
  return PacketWriter(fxp::kHandle).u32(id).string(handle).finish();
}

std::vector<std::uint8_t> name_packet(std::uint32_t id, const std::vector<std::string>& names) {
  PacketWriter w(fxp::kName);
  w.u32(id).u32(static_cast<std::uint32_t>(names.size()));
  for (const auto& n : names) w.string(n).string(n).attrs({});
  return std::move(w).finish();
}

std::vector<std::uint8_t> data_packet(std::uint32_t id, std::string_view bytes) {
  return PacketWriter(fxp::kData).u32(id).string(bytes).finish();
}

Result<SharedClient> start_client(asio::io_context& io, int fd, SessionSettings settings) {
  auto session =
      SftpSession::start(io.get_executor(), std::make_unique<SocketStream>(io.get_executor(), fd, fd), settings);
  // `run` drives `io` only until the start has succeeded or failed. Later work of the session
  // needs `io` to be run again.
  return run(io, start_sftp_protocol(session, nullptr, "test-host-key"));
}

}  // namespace korvane::ssh::sftp::testing
