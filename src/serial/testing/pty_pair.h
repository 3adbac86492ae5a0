#pragma once

// Serial peers for tests: socat joins a pty that the test opens as its serial port to
// either a second pty (the test plays the device) or a script on a pty of its own.

#include <filesystem>
#include <memory>
#include <string>

#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace korvane::serial::testing {

class PtyPair {
 public:
  // port() and device() are the two ends of one line.
  PtyPair();
  // port() is the line; `script` runs under /bin/sh with the other end as its terminal.
  explicit PtyPair(const std::string& script);
  std::string port() const { return (dir_.path() / "port").string(); }
  std::string device() const { return (dir_.path() / "device").string(); }
  const testsupport::TempDir& dir() const { return dir_; }
  // Ends socat: the line goes away under whoever holds it.
  void pull_out() { socat_.reset(); }

 private:
  void wait_for_links(bool both);
  testsupport::TempDir dir_{"korvane-serial"};
  std::unique_ptr<testsupport::ChildProcess> socat_;
};

// The device end opened raw: the test reads what the port wrote and writes replies.
class DeviceEnd {
 public:
  explicit DeviceEnd(const std::string& path);
  ~DeviceEnd();
  void write(const std::string& bytes);
  // What arrives until `want` bytes came or 5 s passed.
  std::string read(std::size_t want);

 private:
  int fd_ = -1;
};

}  // namespace korvane::serial::testing
