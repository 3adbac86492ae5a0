/*
 * Starts socat on a free loopback port, where it runs the script for each connection, behind
 * telnetd or straight under /bin/sh, and throws if the peer cannot be started.
 */
#include "telnet/testing/telnet_servers.h"

#include <stdexcept>

#include "testsupport/ports.h"

namespace korvane::telnet::testing {

ScriptServer::ScriptServer(Kind kind, const std::string& script) {
  auto path = dir_.write("session.sh", "#!/bin/sh\ncd " + dir_.path().string() + "\n" + script, 0755);
  auto telnetd = testsupport::find_program("telnetd");
  if (kind == Kind::Telnetd && !telnetd) throw std::runtime_error("telnetd is not installed");
  port_ = testsupport::free_loopback_port();
  // With fork, socat serves each connection in a child and goes on listening, so one ScriptServer
  // can take several sessions. The bind address keeps it off other interfaces.
  const std::string listen = "TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr,fork";
  // telnetd wants the connection itself as its standard input and output: nofork.
  const std::string serve = kind == Kind::Telnetd ? "EXEC:" + telnetd->string() + " -h -E " + path.string() + ",nofork"
                                                  : "EXEC:/bin/sh " + path.string() + ",stderr";
  process_ = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{"socat", listen, serve},
                                                         dir_.path() / "socat.log");
  if (!testsupport::wait_for_port(port_)) throw std::runtime_error("the telnet peer did not start");
}

}  // namespace korvane::telnet::testing
