/*
 * Builds the run of a forward's worker and wraps it in the callable that the worker thread
 * executes. The provider's delay list travels into the run as a shared pointer, not as a copy of
 * the list.
 */
#include "workspace/services/forward_provider.h"

#include "forward/worker.h"

namespace korvane::workspace {

forward::ForwardRun ForwardTransportProvider::worker_for(const hosts::Forward& forward,
                                                         const ssh::ConnectPlan& plan) const {
  return forward::make_forward_run(forward, plan, context_, delays_);
}

forward::WorkerBody ForwardTransportProvider::make_run(const hosts::Forward& forward,
                                                       const ssh::ConnectPlan& plan) const {
  // Held by pointer because the lambda's const call operator could not move out of a run captured
  // by value. That move makes the body good for one call only.
  auto run = std::make_shared<forward::ForwardRun>(worker_for(forward, plan));
  return [run](forward::CommandReceiver commands, forward::EventSender events) {
    forward::run_forward_worker(std::move(*run), std::move(commands), std::move(events));
  };
}

std::shared_ptr<const ReconnectDelays> forward_reconnect_delays() {
  using namespace std::chrono_literals;
  // Built on the first call; later callers get the same list.
  static const auto delays = std::make_shared<const ReconnectDelays>(ReconnectDelays{1s, 3s, 10s});
  return delays;
}

}  // namespace korvane::workspace
