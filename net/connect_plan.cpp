#include "net/connect_plan.h"

namespace korvane::net {

Route duplicate_route(const Route& route) {
  if (const auto* jump = std::get_if<JumpRoute>(&route)) {
    JumpRoute hops;
    for (const auto& h : jump->hops) {
      JumpHop hop;
      if (h.hop)
        hop.hop = JumpHop::Present{h.hop->name, std::make_unique<ConnectPlan>(duplicate_connect_plan(*h.hop->plan))};
      hops.hops.push_back(std::move(hop));
    }
    return hops;
  }
  if (const auto* proxy = std::get_if<ProxyRoute>(&route)) return *proxy;
  if (const auto* command = std::get_if<ProxyCommandRoute>(&route)) return *command;
  return DirectRoute{};
}

ConnectPlan duplicate_connect_plan(const ConnectPlan& plan) {
  ConnectPlan copy;
  copy.address = plan.address;
  copy.user = plan.user;
  copy.key_path = plan.key_path;
  copy.secret = plan.secret;
  copy.one_time_code = plan.one_time_code;
  copy.port = plan.port;
  copy.shell_only = plan.shell_only;
  copy.legacy_algorithms = plan.legacy_algorithms;
  copy.auth_kind = plan.auth_kind;
  copy.route = duplicate_route(plan.route);
  return copy;
}

}  // namespace korvane::net
