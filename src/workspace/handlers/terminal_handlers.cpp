#include "workspace/handlers/terminal_handlers.h"

#include "app/actions/action_binding.h"
#include "host/host_rows.h"
#include "hosts/data/moves.h"
#include "i18n/i18n.h"
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "terminal/qt/terminal_view.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/dock/dock_area.h"
#include "workspace/shell/usage_count.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {
namespace {

using app::ActionId;

// The terminal's own command, handed to the terminal in front when the focus was
// elsewhere (the hosts panel, a tab bar). The view handles these itself; the guard keeps
// a view that does not from sending it round again.
WorkspaceHandler to_front_terminal() {
  return [](Workspace& w, const app::Action& action) {
    static bool forwarding = false;
    if (forwarding) return;
    terminal::TerminalView* view = w.dock_tabs().followed_terminal_view();
    if (!view) return;
    forwarding = true;
    ui::dispatch_action(view, ui::ActionValue(action));
    forwarding = false;
  };
}

// The session ends on the user's word; the tab stays, to reconnect from.
void disconnect_terminal(Workspace& w, std::uint64_t key) {
  w.questions().cancel({ConnectionSource::Terminal, key, 0});
  auto* panel = w.terminal_panel(key);
  if (!panel) return;
  const auto state = panel->view().engine().lifecycle().state;
  if (state != terminal::LifecycleState::Starting && state != terminal::LifecycleState::Running) return;
  panel->view().engine().disconnect(i18n::localize("terminal.notice.disconnected").toStdString());
}

// A break means something on a telnet or serial line only; SSH has no such signal here.
void send_break(Workspace& w, std::uint64_t key) {
  auto* panel = w.terminal_panel(key);
  if (!panel || panel->host().protocol == shared::HostProtocol::Ssh) return;
  panel->view().send_break();
}

}  // namespace

void add_terminal_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::NewLocalTerminal] = [](Workspace& w, const app::Action&) {
    w.open_local_terminal_tab(w.start_local_shell());
    count_usage(w, analytics::UsageCounter::LocalTerminal);
  };
  out[ActionId::ConnectHost] = [](Workspace& w, const app::Action& a) { w.open_terminal_tab(stored_record_of(a)); };
  out[ActionId::ConnectGroup] = [](Workspace& w, const app::Action& a) {
    const auto& data = w.hosts()->data();
    const auto group = stored_record_of(a);
    if (std::none_of(data.groups.begin(), data.groups.end(), [&](const hosts::Group& g) { return g.id == group; }))
      return;
    auto below = hosts::group_subtree(data, group);
    std::set<hosts::Id> groups(below.begin(), below.end());
    groups.insert(group);
    std::vector<hosts::Id> ids;
    for (const auto& h : data.hosts)
      if (h.group_id && groups.contains(*h.group_id)) ids.push_back(h.id);
    for (hosts::Id id : ids) w.open_terminal_tab(id);
  };
  out[ActionId::DisconnectTerminal] = [](Workspace& w, const app::Action& a) { disconnect_terminal(w, record_of(a)); };
  out[ActionId::SendBreak] = [](Workspace& w, const app::Action& a) { send_break(w, record_of(a)); };
  out[ActionId::CloseTerminal] = [](Workspace& w, const app::Action& a) { w.close_tab(record_of(a), true); };
  out[ActionId::CloseLocalTerminal] = [](Workspace& w, const app::Action& a) { w.close_local_tab(record_of(a), true); };
  out[ActionId::RestartLocalTerminal] = [](Workspace& w, const app::Action& a) {
    if (auto* panel = w.local_terminal_panel(record_of(a))) panel->restart();
  };
  for (ActionId id : {ActionId::CopyTerminal, ActionId::PasteTerminal, ActionId::SelectAllTerminal,
                      ActionId::FindInTerminal, ActionId::DismissTerminalFind, ActionId::ClearTerminal})
    out[id] = to_front_terminal();
}

}  // namespace korvane::workspace
