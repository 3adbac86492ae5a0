// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "workspace/shell/saved_terminal_reports.h"

#include <QtGlobal>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "project/project_panel.h"
#include "workspace/chrome/tool_panels.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {

void report_open_saved_terminals(const Workspace& w) {
  auto* panel = project_panel(*w.chrome().tool_sidebar());
  if (!panel) return;
  std::set<hosts::Id> open;
  for (std::uint64_t key : w.terminals().local_keys())
    if (auto id = w.saved_terminals().saved_of_tab(key)) open.insert(*id);
  std::optional<hosts::Id> front;
  if (auto active = w.active_tab(); active && active->kind == app::TabKind::LocalTerminal)
    front = w.saved_terminals().saved_of_tab(active->id);
  panel->set_open_terminals(std::move(open), front);
}

void report_saved_terminal_title(const Workspace& w, std::uint64_t local_key) {
  auto* panel = project_panel(*w.chrome().tool_sidebar());
  auto* tab = w.local_terminal_panel(local_key);
  const auto id = w.saved_terminals().saved_of_tab(local_key);
  if (!panel || !tab || !id) return;
  const auto title = terminal::local_shell_title(tab->view().engine().title(), qEnvironmentVariable("COMPUTERNAME"));
  panel->set_terminal_title(*id, title ? std::optional(title->toStdString()) : std::nullopt);
}

}  // namespace korvane::workspace
