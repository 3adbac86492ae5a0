#pragma once

// What the tests of running forwards share: a forward the manager started, with the events
// its worker sent, a trusted sshd, and the real targets and clients around them.

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include "base/digest.h"
#include "base/read_rest.h"
#include "base/unique_fd.h"
#include "forward/testing/managed_run.h"
#include "i18n/lookup.h"
#include "ssh/testing/peer_fixture.h"
#include "testsupport/ports.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"

namespace korvane::forward::testing {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One forward the manager started and the events its worker sent so far.
class Running {
 public:
  explicit Running(ForwardRun run) {
    i18n::set_current_locale_value(i18n::Locale::En);  // the worker's texts follow the process' language
    run_.emplace(std::move(run));
    EXPECT_TRUE(run_->started());
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  ~Running() { stop(); }

  std::optional<WorkerEvent> next(Clock::duration limit) {
    auto got = run_->event(seen.size(), Clock::now() + limit);
    if (got) seen.push_back(*got);
    return got;
  }
  // Waits for an event of kind E; nothing when another final event or the limit comes first.
  template <class E>
  std::optional<E> until(Clock::duration limit = 20s) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      auto e = next(end - Clock::now());
      if (!e) break;
      if (auto* wanted = std::get_if<E>(&*e)) return *wanted;
      if (std::holds_alternative<event::Failed>(*e) || std::holds_alternative<event::Stopped>(*e)) break;
    }
    return std::nullopt;
  }
  // The user's answer to a question, as the manager passes it on.
  void answer(const event::Prompt& asked, ssh::PromptAnswer answer) { run_->answer(asked.id, std::move(answer)); }
  void stop() {
    if (stopped_) return;
    stopped_ = true;
    EXPECT_TRUE(run_->stop(20s)) << "the worker did not end";
    while (next(0s)) {}
  }
  std::string story() const {
    std::string out;
    for (const auto& e : seen) {
      out += std::to_string(e.index());
      if (const auto* f = std::get_if<event::Failed>(&e)) out += "(" + f->reason.shown() + ")";
      if (const auto* n = std::get_if<event::Notice>(&e)) out += "(" + n->text + ")";
      out += " ";
    }
    return out;
  }
  ForwardManager& manager() { return run_->manager(); }

  std::vector<WorkerEvent> seen;

 private:
  std::optional<ManagedRun> run_;
  bool stopped_ = false;
};

struct World {
  explicit World(testsupport::SshdOptions options = {}) : server(std::move(options)) { peer.trust(server); }
  ForwardRun run(hosts::ForwardKind kind, std::string bind_host, std::uint16_t bind_port,
                 std::optional<std::string> target_host = std::nullopt, std::uint16_t target_port = 0) const {
    ForwardRun r;
    r.context = peer.context;
    r.plan = ssh::testing::plan_for(server, ssh::AuthKind::Key);
    r.kind = kind;
    r.bind_host = std::move(bind_host);
    r.bind_port = bind_port;
    r.target_host = std::move(target_host);
    r.target_port = target_port;
    r.delays = std::make_shared<const Delays>(Delays{1s, 3s, 10s});
    return r;
  }
  testsupport::SshdServer server;
  ssh::testing::PeerWorld peer;
};

inline std::string random_bytes(std::size_t size) {
  std::mt19937_64 random(std::random_device{}());
  std::string out(size, '\0');
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t v = random();
    std::memcpy(out.data() + i, &v, 8);
  }
  return out;
}

inline std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return base::read_rest(in);
}

// An HTTP server serving one folder on 127.0.0.1 (or ::1).
struct HttpServer {
  explicit HttpServer(const std::filesystem::path& folder, const std::string& address = "127.0.0.1")
      : port(testsupport::free_loopback_port()),
        process(
            {"python3", "-m", "http.server", std::to_string(port), "--bind", address, "--directory", folder.string()}) {
    if (address == "127.0.0.1") {
      EXPECT_TRUE(testsupport::wait_for_port(port));
    } else {
      std::this_thread::sleep_for(1500ms);  // wait_for_port knows 127.0.0.1 only
    }
  }
  std::uint16_t port;
  testsupport::ChildProcess process;
};

// socat serving each connection with a shell command on 127.0.0.1.
struct SocatServer {
  explicit SocatServer(const std::string& command)
      : port(testsupport::free_loopback_port()),
        process(
            {"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork", "SYSTEM:" + command}) {
    EXPECT_TRUE(testsupport::wait_for_port(port));
  }
  std::uint16_t port;
  testsupport::ChildProcess process;
};

// Every process below `parent`, deepest last.
inline std::vector<pid_t> descendants_of(pid_t parent) {
  std::vector<pid_t> out;
  for (pid_t child : ssh::testing::children_of(parent)) {
    out.push_back(child);
    for (pid_t below : descendants_of(child)) out.push_back(below);
  }
  return out;
}

// A plain TCP client on loopback, for byte-exact exchanges.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  bool connected() const { return connected_; }
  void send(std::string_view bytes) const {
    EXPECT_EQ(::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  // Up to `count` bytes within `limit`; less when the peer ends first (then `ended`).
  std::string receive(std::size_t count, Clock::duration limit) {
    std::string out;
    const auto end = Clock::now() + limit;
    while (out.size() < count && Clock::now() < end) {
      pollfd p{fd_.get(), POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (::poll(&p, 1, static_cast<int>(std::max<long>(left, 1))) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(fd_.get(), buffer, std::min(sizeof buffer, count - out.size()), 0);
      if (n <= 0) {
        ended = true;
        break;
      }
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  bool ended = false;

 private:
  base::UniqueFd fd_;
  bool connected_ = false;
};

inline std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Ends every connection the server serves, as a crash of its process would.
inline void kill_connections(const testsupport::SshdServer& server, int signal = SIGTERM) {
  for (pid_t p : descendants_of(server.pid())) ::kill(p, signal);
}

}  // namespace korvane::forward::testing
