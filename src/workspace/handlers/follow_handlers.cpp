#include "workspace/handlers/follow_handlers.h"

#include "workspace/shell/folder_follow_links.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {

void add_follow_handlers(std::map<app::ActionId, WorkspaceHandler>& out) {
  // Carries the Files explorer's id.
  out[app::ActionId::ToggleDirectoryFollow] = [](Workspace& w, const app::Action& a) {
    if (const auto id = record_of(a)) w.folder_follow().toggle(id);
  };
  // Carries the terminal tab's id.
  out[app::ActionId::InstallDirectoryFollow] = [](Workspace& w, const app::Action& a) {
    if (const auto id = record_of(a)) w.folder_follow().install(id);
  };
}

}  // namespace korvane::workspace
