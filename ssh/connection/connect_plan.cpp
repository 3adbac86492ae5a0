/*
 * Copies a plan field by field, recursing through jump hops so that each copied hop owns a plan of
 * its own. A field that is not listed here keeps its default in the copy.
 */
#include "ssh/connection/connect_plan.h"

namespace korvane::ssh {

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
  if (const auto* jump = std::get_if<JumpRoute>(&plan.route)) {
    JumpRoute hops;
    for (const auto& h : jump->hops) {
      JumpHop hop;
      // A hop without a plan is still appended as an empty one, so the copy keeps the number and
      // order of hops.
      if (h.hop) hop.hop = JumpHop::Present{h.hop->name, std::make_unique<ConnectPlan>(duplicate_connect_plan(*h.hop->plan))};
      hops.hops.push_back(std::move(hop));
    }
    copy.route = std::move(hops);
  } else if (const auto* proxy = std::get_if<ProxyRoute>(&plan.route)) {
    copy.route = *proxy;
  } else if (const auto* command = std::get_if<ProxyCommandRoute>(&plan.route)) {
    copy.route = *command;
  } else {
    copy.route = DirectRoute{};
  }
  return copy;
}

}  // namespace korvane::ssh
