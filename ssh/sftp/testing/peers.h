#pragma once

// Test peers of the SFTP tests: OpenSSH's sftp-server on a socket pair (a real
// server without SSH in between), a scripted responder that speaks the wire
// format, and a runner for coroutines on a private runtime.

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/watch.h"
#include "ssh/sftp/client.h"
#include "ssh/sftp/events.h"

namespace korvane::ssh::sftp::testing {

// An events callback that keeps what it is given, or refuses once told to.
struct EventRecorder {
  std::vector<SftpEvent> events;
  bool listening = true;
  SftpEvents sink() {
    return std::make_shared<const std::function<bool(SftpEvent)>>([this](SftpEvent e) {
      if (!listening) return false;
      events.push_back(std::move(e));
      return true;
    });
  }
};

// Drives `a` on `io` until it is done (the session's own tasks keep running).
template <class T>
T run(asio::io_context& io, asio::awaitable<T> a) {
  std::optional<T> out;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { out.emplace(co_await std::move(a)); }, asio::detached);
  io.restart();
  while (!out && io.run_one() > 0) {}
  return std::move(*out);
}

inline void run(asio::io_context& io, asio::awaitable<void> a) {
  bool done = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        co_await std::move(a);
        done = true;
      },
      asio::detached);
  io.restart();
  while (!done && io.run_one() > 0) {}
}

// Completes once the client's session has ended.
inline asio::awaitable<void> wait_sftp_closed(const SftpClient& client) {
  auto closed = client.closed();
  auto waker = std::make_shared<base::Waker>(co_await asio::this_coro::executor);
  closed.attach(waker);
  while (!closed.changed()) {
    waker->reset();
    if (closed.changed()) break;
    co_await waker->wait(std::nullopt);
  }
  closed.detach(waker);
}

// Runs the io_context for a while, so that late replies and timers can act.
void run_for(asio::io_context& io, std::chrono::milliseconds time);

// /usr/lib/openssh/sftp-server started in `root`, speaking on one end of a socket pair.
// The user and group "nobody" of Debian.
inline constexpr uid_t kNobody = 65534;

class SftpServerProcess {
 public:
  explicit SftpServerProcess(const std::filesystem::path& root);
  // Tests run as root, whom no file mode stops: `as_nobody` runs the server as "nobody"
  // (65534) then, so a mode it is given holds as it would for a user.
  SftpServerProcess(const std::filesystem::path& root, bool as_nobody);
  ~SftpServerProcess();
  SftpServerProcess(const SftpServerProcess&) = delete;
  SftpServerProcess& operator=(const SftpServerProcess&) = delete;
  // Our end; taken by the stream.
  int take_fd();
  void kill_now();

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
};

// The descriptors of a relay between a client end and a server's descriptor: the
// client's end (given out once), the relay's end facing it, and the server's.
class RelayEnds {
 public:
  explicit RelayEnds(int server_fd);
  ~RelayEnds();
  RelayEnds(const RelayEnds&) = delete;
  RelayEnds& operator=(const RelayEnds&) = delete;
  int take_client() { return std::exchange(client_, -1); }
  // Wakes a pump blocked on either side; it then sees the end of both.
  void shut();
  int inner() const { return inner_; }
  int server() const { return server_; }

 private:
  int server_ = -1, inner_ = -1, client_ = -1;
};

// Bytes between a client end and a server's descriptor, cut (both sides shut)
// right after the client has sent the `nth` packet of type `type`.
class CuttingRelay {
 public:
  CuttingRelay(int server_fd, std::uint8_t type, std::size_t nth);
  ~CuttingRelay();
  int take_fd() { return ends_.take_client(); }
  bool cut() const { return cut_.load(); }

 private:
  void pump();
  RelayEnds ends_;
  std::uint8_t type_;
  std::size_t nth_;
  std::atomic<bool> cut_{false};
  std::thread thread_;
};

// Bytes between a client end and a server's descriptor, the server's passed on
// in writes of `piece` bytes, so that the client's reads end inside packets.
class SlicingRelay {
 public:
  SlicingRelay(int server_fd, std::size_t piece);
  ~SlicingRelay();
  int take_fd() { return ends_.take_client(); }

 private:
  void pump();
  RelayEnds ends_;
  std::size_t piece_;
  std::thread thread_;
};

// One packet as the responder saw it.
struct SeenPacket {
  std::uint8_t type = 0;
  std::uint32_t id = 0;            // 0 for INIT
  std::vector<std::uint8_t> body;  // after the id (after the type for INIT)
};

// A peer on a thread that answers each packet with what `script` gives back: raw
// bytes to send (whole packets, or anything at all). Empty: no answer.
class ScriptedPeer {
 public:
  using Script = std::function<std::vector<std::uint8_t>(const SeenPacket&)>;
  explicit ScriptedPeer(Script script);
  ~ScriptedPeer();
  int take_fd();
  std::vector<SeenPacket> seen() const;
  // Sends replies a byte at a time, so that the client reads them in pieces.
  std::atomic<bool> dribble{false};

 private:
  void serve(int fd);
  Script script_;
  int fd_ = -1;
  int peer_fd_ = -1;
  mutable std::mutex mutex_;
  std::vector<SeenPacket> seen_;
  std::thread thread_;
};

// `size` bytes of a repeatable pseudo-random pattern.
std::string pattern_bytes(std::size_t size, unsigned seed);

// Packets for scripts.
std::vector<std::uint8_t> version_packet(std::uint32_t version);
std::vector<std::uint8_t> status_packet(std::uint32_t id, std::uint32_t code, const std::string& message = {});
std::vector<std::uint8_t> handle_packet(std::uint32_t id, const std::string& handle);
std::vector<std::uint8_t> name_packet(std::uint32_t id, const std::vector<std::string>& names);
std::vector<std::uint8_t> data_packet(std::uint32_t id, std::string_view bytes);

// A started client over a descriptor.
Result<SharedClient> start_client(asio::io_context& io, int fd, SessionSettings settings = {});

}  // namespace korvane::ssh::sftp::testing
