#pragma once

// A TCP relay on 127.0.0.1 toward one loopback port that can stop forwarding, as a path
// that died without a word: both sockets stay open and nothing gets through either way.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace korvane::testsupport {

class PausableRelay {
 public:
  explicit PausableRelay(std::uint16_t target);
  PausableRelay(const PausableRelay&) = delete;
  PausableRelay& operator=(const PausableRelay&) = delete;
  ~PausableRelay();

  std::uint16_t port() const { return port_; }
  // From now on nothing more is read from either side.
  void pause();
  // The connections it holds; one goes when either side hangs up, also while paused.
  std::size_t connections() const { return connections_; }

 private:
  void run();
  void wake();

  std::uint16_t target_;
  std::uint16_t port_ = 0;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> paused_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> connections_{0};
  std::thread thread_;
};

}  // namespace korvane::testsupport
