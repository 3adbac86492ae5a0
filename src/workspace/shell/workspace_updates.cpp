// What a restart to update would close, stop and lose now.
#include "workspace/shell/workspace.h"

#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/tabs/editor_tabs.h"

namespace korvane::workspace {
namespace {

// Counts what a restart would interrupt at the moment of the call, from the terminal tables, the
// explorer panels, the forwards and the unsaved files. A terminal adds 1 only while its engine is
// Running, as the bool is summed as 0 or 1.
bool running(terminal::TerminalView& view) {
  return view.engine().lifecycle().state == terminal::LifecycleState::Running;
}

}  // namespace

update::RestartCounts Workspace::restart_counts() const {
  update::RestartCounts c;
  for (const auto& [key, panel] : dock_tabs_->terminals().remotes()) c.remote_terminals += running(panel->view());
  for (const auto& [key, panel] : dock_tabs_->terminals().locals()) c.local_terminals += running(panel->view());
  for (const auto& [id, panel] : explorers_->panels()) {
    if (panel->files_tool()) continue;
    c.sftp_tabs += panel->connection_state() == ExplorerConnection::Connected;
    // One per panel, however many transfers it has, and whether or not it is connected.
    c.transfers += panel->has_unfinished_transfers();
  }
  if (forwards_) c.forwards = forwards_->active_count();
  c.unsaved_files = unsaved_files_everywhere(*this).size();
  return c;
}

}  // namespace korvane::workspace
