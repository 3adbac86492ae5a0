/*
 * Runs a connection test and returns when it is over: the full test and the quick check become one
 * job type and share run, while a serial port goes to the serial code.
 */
#include "ssh/tester.h"

#include "serial/port.h"

namespace korvane::ssh {
namespace {

class WorkspaceTester final : public ConnectionTester {
 public:
  explicit WorkspaceTester(TesterContext context) : context_(std::move(context)) {}

  TestOutcome full_test(ConnectionTestRequest request, TrustQuestion trust) override {
    return run(std::move(request), std::move(trust));
  }

  TestOutcome quick_check(ReachabilityRequest target, TrustQuestion trust) override {
    return run(std::move(target), std::move(trust));
  }

  TestOutcome check_serial_port(const std::string& device, const hosts::SerialSettings& settings) override {
    return serial::test_serial_port(device, settings);
  }

 private:
  // A copy of the context per test: the question belongs to this test alone.
  TestOutcome run(ConnectionTestJob job, TrustQuestion trust) const {
    TesterContext context = context_;
    context.trust_host_key = std::move(trust);
    return run_connection_test_blocking(std::move(job), context);
  }

  // Const, so that run has to work on a copy and no test can leave its question behind for the
  // next one.
  const TesterContext context_;
};

}  // namespace

std::shared_ptr<ConnectionTester> make_connection_tester(TesterContext context) {
  return std::make_shared<WorkspaceTester>(std::move(context));
}

}  // namespace korvane::ssh
