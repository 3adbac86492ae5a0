#include "workspace/handlers/shell_handlers.h"

#include "host/host_panel.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/chrome/promotion_items.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/dock/dock_area.h"
#include "workspace/handlers/compose_handlers.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {
namespace {

using app::ActionId;

std::optional<app::TabRef> front_remote_tab(const Workspace& w) {
  auto tab = w.dock_tabs().followed_terminal();
  if (tab && tab->kind == app::TabKind::RemoteTerminal) return tab;
  return std::nullopt;
}

void add_tab_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::DuplicateTerminal] = [](Workspace& w, const app::Action& a) { w.duplicate_terminal_tab(record_of(a)); };
  out[ActionId::ReconnectTerminal] = [](Workspace& w, const app::Action& a) { w.reconnect_terminal_tab(record_of(a)); };
  // A local shell has no host to connect again: nothing to duplicate.
  out[ActionId::DuplicateFrontTerminal] = [](Workspace& w, const app::Action&) {
    if (auto tab = front_remote_tab(w)) w.duplicate_terminal_tab(tab->id);
  };
  out[ActionId::ReconnectFrontTerminal] = [](Workspace& w, const app::Action&) {
    if (auto tab = front_remote_tab(w)) w.reconnect_terminal_tab(tab->id);
  };
  out[ActionId::CloseActiveTab] = [](Workspace& w, const app::Action&) {
    if (auto tab = w.active_tab()) w.close_any_tab(*tab);
  };
  out[ActionId::NextTab] = [](Workspace& w, const app::Action&) { w.dock_tabs().step_front(1); };
  out[ActionId::PreviousTab] = [](Workspace& w, const app::Action&) { w.dock_tabs().step_front(-1); };
  out[ActionId::SwitchToTab] = [](Workspace& w, const app::Action& a) {
    if (const auto* at = std::get_if<app::TabPosition>(&a.payload)) w.dock_tabs().switch_to(at->position);
  };
  out[ActionId::CloseTabs] = [](Workspace& w, const app::Action& a) {
    if (const auto* close = std::get_if<app::CloseTabsPayload>(&a.payload))
      w.dock_tabs().close_tabs(close->tab, close->scope);
  };
  out[ActionId::RenameTerminal] = [](Workspace& w, const app::Action& a) {
    w.dock_tabs().rename_terminal(record_of(a));
  };
  out[ActionId::FindNextInTerminal] = [](Workspace& w, const app::Action&) { w.find_in_front_terminal(true); };
  out[ActionId::FindPreviousInTerminal] = [](Workspace& w, const app::Action&) { w.find_in_front_terminal(false); };
  out[ActionId::ScrollTerminalPageUp] = [](Workspace& w, const app::Action&) { w.scroll_front_terminal_page(true); };
  out[ActionId::ScrollTerminalPageDown] = [](Workspace& w, const app::Action&) { w.scroll_front_terminal_page(false); };
  out[ActionId::AllowLegacyAlgorithms] = [](Workspace& w, const app::Action& a) {
    w.allow_legacy_algorithms_and_reconnect(record_of(a));
  };
}

void add_broadcast_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::ToggleTerminalBroadcast] = [](Workspace& w, const app::Action&) { w.broadcast().toggle(); };
  out[ActionId::ToggleBroadcastKeys] = [](Workspace& w, const app::Action&) { w.broadcast().toggle_keys(); };
  out[ActionId::SendComposeInterrupt] = [](Workspace& w, const app::Action&) { w.send_compose_interrupt(); };
  out[ActionId::SetBroadcastTarget] = [](Workspace& w, const app::Action& a) {
    const auto* target = std::get_if<app::BroadcastTarget>(&a.payload);
    if (!target) return;
    const std::size_t before = w.broadcast().targets().size();
    // A tick box toggled from the keyboard keeps it, for the next box.
    const bool from_keyboard = !focused_strip_button(*w.dock()).isEmpty();
    w.broadcast().set_target(target->terminal, target->takes_part);
    // The second checked terminal makes the compose pane the place to type.
    if (!from_keyboard && w.broadcast().active() && before < 2 && w.broadcast().targets().size() >= 2)
      w.focus_compose_input();
  };
}

void add_sidebar_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  // Opening the hosts page puts the keys in its search, where finding a host starts.
  out[ActionId::ToggleHostList] = [](Workspace& w, const app::Action&) {
    w.chrome().toggle_sidebar_page(SidebarPage::Hosts);
    if (w.chrome().current_sidebar_page() == SidebarPage::Hosts) w.host_panel()->focus_search();
  };
  out[ActionId::ToggleCredentialList] = [](Workspace& w, const app::Action&) {
    w.chrome().toggle_sidebar_page(SidebarPage::Credentials);
  };
  out[ActionId::ToggleHostPanel] = [](Workspace& w, const app::Action&) { w.chrome().toggle_left_sidebar(); };
  // Only web addresses open; the feed is outside input.
  out[ActionId::OpenPromotion] = [](Workspace&, const app::Action& a) {
    if (const auto* url = std::get_if<app::Text>(&a.payload)) open_promotion_url(QString::fromStdString(url->text));
  };
}

// A command whose panel is not built yet says so instead of doing nothing; each panel
// replaces its refusal with its own handler.
WorkspaceHandler refuse(const char* key) {
  return [key](Workspace& w, const app::Action&) {
    shared::Notification n;
    n.kind = shared::NotificationKind::Info;
    n.message = i18n::localize(key);
    n.id = std::string("unavailable-") + key;
    shared::push_notification(w.window(), n);
  };
}

void add_refusals(std::map<ActionId, WorkspaceHandler>& out) {
  // A tool whose panel is built opens; the others still say they are not there.
  out[ActionId::ToggleTool] = [](Workspace& w, const app::Action& a) {
    const auto* choice = std::get_if<app::ToolChoice>(&a.payload);
    if (choice && w.chrome().tool_sidebar()->offers(choice->tool)) return w.chrome().toggle_tool(choice->tool);
    refuse("workspace.unavailable.tools")(w, a);
  };
  // Opening the sidebar by its key puts the keys in the tool it shows.
  out[ActionId::ToggleToolSidebar] = [](Workspace& w, const app::Action&) {
    w.chrome().toggle_tool_sidebar();
    if (auto tool = w.chrome().current_tool())
      if (QWidget* panel = w.chrome().tool_sidebar()->tool_panel(*tool)) panel->setFocus(Qt::ShortcutFocusReason);
  };
}

}  // namespace

void add_shell_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  add_tab_handlers(out);
  add_broadcast_handlers(out);
  add_sidebar_handlers(out);
  add_compose_handlers(out);
  add_refusals(out);
}

}  // namespace korvane::workspace
