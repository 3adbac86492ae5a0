#include "workspace/handlers/saved_terminal_handlers.h"

#include "workspace/shell/workspace.h"

namespace korvane::workspace {
namespace {}  // namespace

void add_saved_terminal_handlers(std::map<app::ActionId, WorkspaceHandler>& out) {
  out[app::ActionId::OpenSavedTerminal] = [](Workspace& w, const app::Action& a) {
    w.saved_terminals().open(record_of(a));
  };
  out[app::ActionId::CloseSavedTerminal] = [](Workspace& w, const app::Action& a) {
    const hosts::Id saved = record_of(a);
    std::vector<std::uint64_t> keys;
    for (const auto& panel : w.terminals().local_keys())
      if (w.saved_terminals().saved_of_tab(panel) == saved) keys.push_back(panel);
    for (std::uint64_t key : keys) w.close_local_terminal(key);
  };
}

}  // namespace korvane::workspace
