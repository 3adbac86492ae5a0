#pragma once

// The port forwards' share of the bootstrap: one provider that makes the run of each
// forward's worker thread from the forward, its connection plan and the shared
// connection context, with the reconnect delays a lost connection waits before each new
// attempt (1 s, 3 s, 10 s, then it gives up). It is the forward manager's launcher.

#include <chrono>
#include <memory>
#include <vector>

#include "forward/manager.h"
#include "forward/messages.h"
#include "hosts/model/records.h"
#include "ssh/connection/connect_plan.h"
#include "ssh/connection/connect_request.h"

namespace korvane::workspace {

using ReconnectDelays = forward::Delays;

class ForwardTransportProvider : public forward::ForwardLauncher {
 public:
  ForwardTransportProvider(ssh::ConnectionContext context, std::shared_ptr<const ReconnectDelays> delays)
      : context_(std::move(context)), delays_(std::move(delays)) {}
  // A run of its own: later edits of the records or the plan leave it alone.
  forward::ForwardRun worker_for(const hosts::Forward& forward, const ssh::ConnectPlan& plan) const;
  // The worker thread's body running that run.
  forward::WorkerBody make_run(const hosts::Forward& forward, const ssh::ConnectPlan& plan) const override;

 private:
  friend struct ForwardTransportProviderWatch;  // the tests' look at its reconnect delays (testing/)
  ssh::ConnectionContext context_;
  std::shared_ptr<const ReconnectDelays> delays_;
};

// 1 s, 3 s and 10 s.
std::shared_ptr<const ReconnectDelays> forward_reconnect_delays();

}  // namespace korvane::workspace
