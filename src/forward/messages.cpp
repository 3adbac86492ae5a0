/*
 * Builds the self-contained copy of a forward that its worker runs: the plan is duplicated, the
 * delays are shared, and the timings keep their defaults.
 */
#include "forward/messages.h"

namespace korvane::forward {

ForwardRun make_forward_run(const hosts::Forward& forward, const ssh::ConnectPlan& plan,
                            const ssh::ConnectionContext& context, std::shared_ptr<const Delays> delays) {
  ForwardRun run;
  run.context = context;
  run.plan = ssh::duplicate_connect_plan(plan);
  run.kind = forward.kind;
  run.bind_host = forward.bind_host;
  run.bind_port = forward.bind_port;
  // A dynamic forward keeps no target host and port 0.
  if (forward.kind != hosts::ForwardKind::Dynamic && forward.target) {
    run.target_host = forward.target->host;
    run.target_port = forward.target->port;
  }
  run.delays = std::move(delays);
  return run;
}

}  // namespace korvane::forward
