/*
 * Ties one context, fixed at construction, to the blocking test functions of the ssh and serial
 * code. The full test and the quick check meet in one private runner, which gives each run its own
 * context, while the serial check passes straight through and uses none.
 */
#include "ssh_terminal/tester.h"

#include "serial/port.h"

namespace korvane::ssh_terminal {
namespace {

class WorkspaceTester final : public ConnectionTester {
 public:
  explicit WorkspaceTester(ssh::TesterContext context) : context_(std::move(context)) {}

  ssh::TestOutcome full_test(ssh::ConnectionTestRequest request, TrustQuestion trust) override {
    return run(std::move(request), std::move(trust));
  }

  ssh::TestOutcome quick_check(ssh::ReachabilityRequest target, TrustQuestion trust) override {
    return run(std::move(target), std::move(trust));
  }

  ssh::TestOutcome check_serial_port(const std::string& device, const hosts::SerialSettings& settings) override {
    return serial::test_serial_port(device, settings);
  }

 private:
  // A copy of the context per test: the question belongs to this test alone.
  ssh::TestOutcome run(ssh::ConnectionTestJob job, TrustQuestion trust) const {
    ssh::TesterContext context = context_;
    // Overwrites any question the stored context came with, even when the caller passes an empty
    // one.
    context.trust_host_key = std::move(trust);
    return ssh::run_connection_test_blocking(std::move(job), context);
  }

  const ssh::TesterContext context_;
};

}  // namespace

std::shared_ptr<ConnectionTester> make_connection_tester(ssh::TesterContext context) {
  return std::make_shared<WorkspaceTester>(std::move(context));
}

}  // namespace korvane::ssh_terminal
