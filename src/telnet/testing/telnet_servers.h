#pragma once

// Telnet peers on loopback for tests: inetutils telnetd running a script in place of
// login, or a plain TCP service (socat) that runs a prompt script and never
// negotiates, as many network devices do.

#include <cstdint>
#include <memory>
#include <string>

#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace korvane::telnet::testing {

class ScriptServer {
 public:
  enum class Kind { Telnetd, PlainTcp };
  // `script` runs under /bin/sh for each connection.
  ScriptServer(Kind kind, const std::string& script);
  std::uint16_t port() const { return port_; }

 private:
  testsupport::TempDir dir_{"korvane-telnet"};
  std::uint16_t port_ = 0;
  std::unique_ptr<testsupport::ChildProcess> process_;
};

}  // namespace korvane::telnet::testing
