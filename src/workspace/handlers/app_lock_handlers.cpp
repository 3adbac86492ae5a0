#include "workspace/handlers/app_lock_handlers.h"

#include "workspace/shell/workspace.h"

namespace korvane::workspace {

void add_app_lock_handlers(std::map<app::ActionId, WorkspaceHandler>& out) {
  out[app::ActionId::LockApp] = [](Workspace& w, const app::Action&) { w.app_lock().lock_app(); };
}

}  // namespace korvane::workspace
