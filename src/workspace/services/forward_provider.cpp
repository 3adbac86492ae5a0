#include "workspace/services/forward_provider.h"

namespace korvane::workspace {

forward::ForwardRun ForwardTransportProvider::worker_for(const hosts::Forward& forward,
                                                         const ssh::ConnectPlan& plan) const {
  return forward::make_forward_run(forward, plan, context_, delays_);
}

std::shared_ptr<const ReconnectDelays> forward_reconnect_delays() {
  using namespace std::chrono_literals;
  static const auto delays = std::make_shared<const ReconnectDelays>(ReconnectDelays{1s, 3s, 10s});
  return delays;
}

}  // namespace korvane::workspace
