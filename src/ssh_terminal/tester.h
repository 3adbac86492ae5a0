#pragma once

// The connection tests that the host dialog runs before the host is saved: a full
// SSH test, a quick reachability check for telnet, and an open check of a serial
// port. Each call runs to its end on the calling thread (the dialog's own test
// thread) and gives success or one finished failure text.

#include <functional>
#include <memory>
#include <string>

#include "hosts/model/records.h"
#include "ssh/connection/tester.h"

namespace korvane::ssh_terminal {

// Whether to trust a host key not yet known; may block while the user decides.
using TrustQuestion = std::function<bool(const ssh::UnknownHostKey&)>;

class ConnectionTester {
 public:
  virtual ~ConnectionTester() = default;
  virtual ssh::TestOutcome full_test(ssh::ConnectionTestRequest request, TrustQuestion trust) = 0;
  virtual ssh::TestOutcome quick_check(ssh::ReachabilityRequest target, TrustQuestion trust) = 0;
  virtual ssh::TestOutcome check_serial_port(const std::string& device, const hosts::SerialSettings& settings) = 0;
};

// One tester for the workspace, callable from any thread: every test uses the
// context's known hosts, SSH folder, agent and saved secrets.
std::shared_ptr<ConnectionTester> make_connection_tester(ssh::TesterContext context);

}  // namespace korvane::ssh_terminal
