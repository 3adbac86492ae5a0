#pragma once

// Test support: explorers opened in a test workspace the way the user opens them (an SFTP
// tab of a saved host, a local terminal's Files tool), and their commands sent up from the
// explorer through the window's own routes.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "workspace/shell/testing/test_workspace.h"

#include <QApplication>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/actions/action.h"
#include "explorer/qt/explorer_panel.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "settings/sidebar_tool.h"
#include "testsupport/sshd.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/shell/workspace.h"
#include "workspace/tabs/explorer_tab.h"
#include "workspace/tabs/explorers.h"

namespace korvane::workspace {

// A saved SSH host of the loopback server that logs in by the user's key (see
// trust_loopback_server); its id.
inline hosts::Id add_loopback_host(Workspace& w, const testsupport::SshdServer& server, const std::string& name) {
  auto draft = hosts::new_host_draft("127.0.0.1", server.port(), server.user(), true, std::nullopt);
  draft.name = name;
  return *w.hosts()->update([&](hosts::HostData& d) { return hosts::add_host(d, std::move(draft)); });
}

// The SFTP tab that OpenExplorer opens for the host, as the hosts panel sends it; none
// when no tab came to the front.
inline ExplorerTab* open_sftp_tab(Workspace& w, hosts::Id host) {
  ui::dispatch_action(&w, ui::ActionValue(app::make_action(app::ActionId::OpenExplorer,
                                                           app::RecordId{static_cast<std::uint64_t>(host)})));
  const auto front = w.active_tab();
  if (!front || front->kind != app::TabKind::Sftp) return nullptr;
  return dynamic_cast<ExplorerTab*>(w.explorers().panel(front->id));
}

// A new local terminal and its Files tool, opened from the tool sidebar.
inline ExplorerTab* open_local_files_tool(Workspace& w) {
  ui::dispatch_action(&w, ui::ActionValue(app::make_action(app::ActionId::NewLocalTerminal)));
  const auto terminal = w.active_tab();
  if (!terminal || terminal->kind != app::TabKind::LocalTerminal) return nullptr;
  ui::dispatch_action(
      &w, ui::ActionValue(app::make_action(app::ActionId::ToggleTool, app::ToolChoice{settings::SidebarTool::Files})));
  const auto id = w.explorers().of_terminal(*terminal);
  return id ? dynamic_cast<ExplorerTab*>(w.explorers().panel(*id)) : nullptr;
}

// The command sent from inside the explorer, as its own controls send it: it reaches the
// explorer only through the workspace's route.
inline void send_command(ExplorerTab& tab, app::ExplorerCommand command,
                         std::optional<std::uint64_t> connection = std::nullopt) {
  explorer::qt::ExplorerPanel& panel = tab.view();
  QWidget* from = panel.focus_target() ? panel.focus_target() : &panel;
  ui::dispatch_action(from, ui::ActionValue(app::make_action(
                                app::ActionId::ExplorerAction,
                                app::ExplorerActionPayload{panel.explorer_id(), std::move(command), connection})));
}

// The SFTP tab's close, as its header's button sends it.
inline void close_sftp_tab(Workspace& w, ExplorerTab& tab) {
  ui::dispatch_action(
      &w, ui::ActionValue(app::make_action(app::ActionId::CloseExplorer, app::RecordId{tab.view().explorer_id()})));
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace korvane::workspace
