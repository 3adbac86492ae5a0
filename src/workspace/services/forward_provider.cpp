#include "workspace/services/forward_provider.h"

#include "i18n/i18n.h"

namespace korvane::workspace {

std::expected<void, std::string> ForwardWorkerRun::run() {
  return std::unexpected(i18n::localize("forward.error.unavailable").toStdString());
}

ForwardWorkerRun ForwardTransportProvider::worker_for(hosts::Forward forward, const ssh::ConnectPlan& plan) const {
  return ForwardWorkerRun{std::move(forward), ssh::duplicate_connect_plan(plan), context_, delays_};
}

std::shared_ptr<const ReconnectDelays> forward_reconnect_delays() {
  using namespace std::chrono_literals;
  static const auto delays = std::make_shared<const ReconnectDelays>(ReconnectDelays{1s, 3s, 10s});
  return delays;
}

}  // namespace korvane::workspace
