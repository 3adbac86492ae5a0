#include "workspace/handlers/compose_handlers.h"

#include "workspace/shell/workspace.h"

namespace korvane::workspace {

void add_compose_handlers(std::map<app::ActionId, WorkspaceHandler>&) {}

}  // namespace korvane::workspace
