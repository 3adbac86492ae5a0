#pragma once

// The port forwards' share of the bootstrap: one provider that makes the run object of
// each forward's worker thread from the forward, its connection plan and the shared
// connection context, with the reconnect delays a lost connection waits before each new
// attempt (1 s, 3 s, 10 s, then it gives up).
//
// The forward worker itself is not built yet: a run ends at once with the error
// "forward.error.unavailable", so that a caller reports it as a failed forward.

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "hosts/model/records.h"
#include "ssh/connection/connect_plan.h"
#include "ssh/connection/connect_request.h"

namespace korvane::workspace {

using ReconnectDelays = std::vector<std::chrono::milliseconds>;

// What one forward's worker thread runs; each run holds its own copies.
struct ForwardWorkerRun {
  hosts::Forward forward;
  ssh::ConnectPlan plan;
  ssh::ConnectionContext context;
  std::shared_ptr<const ReconnectDelays> delays;

  // Blocks until the forward ends; the error's text says why it ended.
  std::expected<void, std::string> run();
};

class ForwardTransportProvider {
 public:
  ForwardTransportProvider(ssh::ConnectionContext context, std::shared_ptr<const ReconnectDelays> delays)
      : context_(std::move(context)), delays_(std::move(delays)) {}
  ForwardWorkerRun worker_for(hosts::Forward forward, const ssh::ConnectPlan& plan) const;
  const ReconnectDelays& reconnect_delays() const { return *delays_; }

 private:
  ssh::ConnectionContext context_;
  std::shared_ptr<const ReconnectDelays> delays_;
};

// 1 s, 3 s and 10 s.
std::shared_ptr<const ReconnectDelays> forward_reconnect_delays();

}  // namespace korvane::workspace
