/*
 * Starts socat, waits until the links it makes in a temporary directory exist, and only then lets
 * the constructor return, so a test can open them at once. A DeviceEnd on the second link then
 * plays the device, with writes that go on until all bytes are out and reads cut off at 5 s.
 */
#include "serial/testing/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "testsupport/wait.h"

namespace korvane::serial::testing {

using namespace std::chrono_literals;

PtyPair::PtyPair() {
  socat_ = std::make_unique<testsupport::ChildProcess>(
      std::vector<std::string>{"socat", "pty,raw,echo=0,link=" + port(), "pty,raw,echo=0,link=" + device()});
  wait_for_links(true);
}

PtyPair::PtyPair(const std::string& script) {
  auto path = dir_.write("device.sh", script, 0755);
  socat_ = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
      "socat", "pty,raw,echo=0,link=" + port(), "EXEC:/bin/sh " + path.string() + ",pty,echo=0,stderr"});
  // The script's pty gets no link, so only the port's is awaited.
  wait_for_links(false);
}

void PtyPair::wait_for_links(bool both) {
  // With `both` false the device link is not asked for; after 5 s without the links the
  // constructor throws.
  if (!testsupport::wait_until(
          [&] { return std::filesystem::exists(port()) && (!both || std::filesystem::exists(device())); }, 5s))
    throw std::runtime_error("socat made no pty");
}

DeviceEnd::DeviceEnd(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("cannot open " + path);
  termios tio{};
  ::tcgetattr(fd_, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd_, TCSANOW, &tio);
}

DeviceEnd::~DeviceEnd() {
  ::close(fd_);
}

void DeviceEnd::write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("device write failed");
    done += std::size_t(n);
  }
}

std::string DeviceEnd::read(std::size_t want) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  char buf[4096];
  while (out.size() < want && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd_, POLLIN, 0};
    // Waits in 50 ms steps so that the deadline is looked at again while nothing arrives.
    if (::poll(&p, 1, 50) <= 0) continue;
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) break;
    // One read may bring more than is still wanted, and the surplus is returned too.
    out.append(buf, std::size_t(n));
  }
  return out;
}

}  // namespace korvane::serial::testing
