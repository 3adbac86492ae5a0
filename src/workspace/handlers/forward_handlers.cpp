#include "workspace/handlers/forward_handlers.h"

#include <limits>

#include "workspace/shell/workspace.h"

namespace korvane::workspace {
namespace {

using app::ActionId;

void start_forward(Workspace& w, const app::Action& action) {
  if (auto* forwards = w.forwards()) forwards->start_forward(static_cast<hosts::Id>(record_of(action)));
}

void stop_forward(Workspace& w, const app::Action& action) {
  const std::uint64_t id = record_of(action);
  // No generation matches the largest stamp: every question of the forward goes.
  w.questions().cancel_stale(ConnectionSource::Forward, id, std::numeric_limits<std::uint64_t>::max());
  if (auto* forwards = w.forwards()) forwards->stop_forward(static_cast<hosts::Id>(id));
}

}  // namespace

void add_forward_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::StartForward] = start_forward;
  out[ActionId::StopForward] = stop_forward;
}

}  // namespace korvane::workspace
