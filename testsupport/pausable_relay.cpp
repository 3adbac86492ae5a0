/*
 * Carries bytes between accepted loopback clients and one target port, pairing each client with
 * its own connection to the target. One thread owns the pairs and does the polling and copying;
 * pausing and stopping reach it through atomic flags and a byte written to a pipe it also polls.
 * The flag must be set before that byte is written, so the pass it wakes sees the new value.
 */
#include "testsupport/pausable_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "testsupport/ports.h"

namespace korvane::testsupport {
namespace {

int connect_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// Moves what is waiting on `from` to `to`; false once either side is done.
bool forward(int from, int to) {
  char buffer[65536];
  const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  // A send may take only part of the buffer, so the loop goes on from `sent`.
  for (ssize_t sent = 0; sent < n;) {
    const ssize_t w = ::send(to, buffer + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
    if (w <= 0) return false;
    sent += w;
  }
  return true;
}

}  // namespace

PausableRelay::PausableRelay(std::uint16_t target) : target_(target) {
  listener_ = listen_on_loopback(port_);
  if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("relay: no socket");
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "korvane-relay");
    run();
  });
}

PausableRelay::~PausableRelay() {
  stopping_ = true;
  wake();
  // The thread uses these descriptors until it returns, so they are closed only after the join.
  thread_.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void PausableRelay::pause() {
  paused_ = true;
  wake();
}

void PausableRelay::wake() {
  const char byte = 0;
  [[maybe_unused]] const auto n = ::write(wake_[1], &byte, 1);
}

void PausableRelay::run() {
  std::vector<std::pair<int, int>> pairs;  // (client, target)
  while (!stopping_) {
    // Paused, a pair is still watched for a side that hangs up, and nothing is read.
    const bool paused = paused_;
    // Without POLLIN, unread data does not wake the poll and stays in the socket buffers.
    const short events = paused ? short(POLLRDHUP) : short(POLLIN);
    std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (const auto& [client, server] : pairs) {
      fds.push_back({client, events, 0});
      fds.push_back({server, events, 0});
    }
    const std::size_t watched = pairs.size();
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents) {
      char drain[64];
      [[maybe_unused]] const auto n = ::read(wake_[0], drain, sizeof drain);
      // Starts over before moving data, since `events` was chosen under the old flags.
      continue;
    }
    for (std::size_t i = 0; i < watched; ++i) {
      auto& [client, server] = pairs[i];
      // Pair i sits after the two fixed entries: pair 0 at 2 and 3, pair 1 at 4 and 5.
      const short from_client = fds[2 + 2 * i].revents, from_server = fds[3 + 2 * i].revents;
      const bool ok = paused ? !((from_client | from_server) & (POLLRDHUP | POLLHUP | POLLERR))
                             : (!from_client || forward(client, server)) && (!from_server || forward(server, client));
      if (!ok) {
        ::close(client);
        ::close(server);
        // Only marked here; erasing now would shift later pairs away from their `fds` entries.
        client = server = -1;
      }
    }
    // Also runs while paused: a new client still connects, but its bytes wait.
    if (fds[1].revents & POLLIN) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      const int server = client >= 0 ? connect_to(target_) : -1;
      if (server >= 0)
        pairs.emplace_back(client, server);
      else if (client >= 0)
        ::close(client);
    }
    std::erase_if(pairs, [](const auto& p) { return p.first < 0; });
    connections_ = pairs.size();
  }
  for (auto [client, server] : pairs) {
    ::close(client);
    ::close(server);
  }
}

}  // namespace korvane::testsupport
