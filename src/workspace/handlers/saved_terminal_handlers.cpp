// The terminal headers come before any Qt header (see shell/workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "workspace/handlers/saved_terminal_handlers.h"

#include <QPointer>
#include <algorithm>
#include <set>

#include "analytics/usage.h"
#include "hosts/data/moves.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "project/name_dialog.h"
#include "project/project_moves.h"
#include "project/project_tree.h"
#include "shared/dialog.h"
#include "workspace/shell/usage_count.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {
namespace {

using app::ActionId;
using hosts::Id;

Id node_id_of(const app::Action& action) {
  return stored_record_of(action);
}

const hosts::TerminalGroup* find_group(const Workspace& w, Id id) {
  const auto& groups = w.hosts()->data().terminal_groups;
  auto it = std::find_if(groups.begin(), groups.end(), [&](const hosts::TerminalGroup& g) { return g.id == id; });
  return it == groups.end() ? nullptr : &*it;
}

bool has_saved_terminal(const Workspace& w, Id id) {
  const auto& saved = w.hosts()->data().saved_terminals;
  return std::any_of(saved.begin(), saved.end(), [&](const hosts::SavedTerminal& t) { return t.id == id; });
}

// The local tabs that show one of the saved terminals.
std::vector<std::uint64_t> tabs_of(const Workspace& w, const std::vector<Id>& saved) {
  std::vector<std::uint64_t> keys;
  for (std::uint64_t key : w.terminals().local_keys())
    if (auto id = w.saved_terminals().saved_of_tab(key);
        id && std::find(saved.begin(), saved.end(), *id) != saved.end())
      keys.push_back(key);
  return keys;
}

// A deletion closes at once (the user agreed to it, and the record must not outlive its
// tab); a plain close asks first about its Files explorer's unsaved files and transfers.
void close_saved_terminal_tabs(Workspace& w, const std::vector<Id>& saved, bool ask_first) {
  for (std::uint64_t key : tabs_of(w, saved)) {
    if (ask_first)
      w.close_local_tab(key, true);
    else
      w.close_local_terminal(key);
  }
}

// A new one starts where its group's last terminal with a folder was; at the top level
// it starts in the shell's own folder.
void new_saved_terminal(Workspace& w, const app::Action& a) {
  const auto* payload = std::get_if<app::OptionalRecordId>(&a.payload);
  std::optional<Id> group;
  if (payload && payload->id) group = static_cast<Id>(*payload->id);
  // A group deleted since the request has no place for it.
  if (group && !find_group(w, *group)) return;
  hosts::SavedTerminal t;
  t.group_id = group;
  // "Terminal", "Terminal 2", … among its siblings, in the language of the moment.
  t.name = hosts::unique_terminal_name(w.hosts()->data(), 0, group,
                                       i18n::localize("host.saved_terminal.name").toStdString());
  const auto siblings = hosts::saved_terminals_in_group(w.hosts()->data(), group);
  // Groups come first in the list, so a new ungrouped one goes after the other ungrouped ones.
  if (!siblings.empty()) t.sort_order = siblings.back().sort_order + 1;
  if (group)
    for (auto it = siblings.rbegin(); it != siblings.rend(); ++it)
      if (it->directory) {
        t.directory = it->directory;
        break;
      }
  const Id id = w.hosts()->update([&](hosts::HostData& d) { return hosts::add_saved_terminal(d, t); });
  w.saved_terminals().open(id);
  count_usage(w, analytics::UsageCounter::ProjectTerminal);
}

void toggle_group(Workspace& w, const app::Action& a) {
  w.hosts()->update([&](hosts::HostData& d) {
    auto it = std::find_if(d.terminal_groups.begin(), d.terminal_groups.end(),
                           [&](const hosts::TerminalGroup& g) { return g.id == node_id_of(a); });
    if (it == d.terminal_groups.end()) return;
    hosts::TerminalGroup flipped = *it;
    flipped.expanded = !flipped.expanded;
    hosts::update_terminal_group(d, flipped);
  });
}

void delete_saved_terminal(Workspace& w, const app::Action& a) {
  const Id id = node_id_of(a);
  auto erase = [](Workspace& ws, Id saved) {
    ws.hosts()->update([&](hosts::HostData& d) { hosts::delete_saved_terminal(d, saved); });
  };
  const auto open = tabs_of(w, {id});
  if (open.empty()) return erase(w, id);
  auto* panel = w.local_terminal_panel(open.front());
  const QString name = panel ? panel->tab_title() : QString();
  QPointer<Workspace> weak(&w);
  shared::confirm_delete(
      name, i18n::localize("project.delete_terminal.open"),
      [weak, id, erase] {
        Workspace* const live = weak.data();
        if (!live) return;
        // The tab writes its output once more as it closes; the deletion removes it after.
        close_saved_terminal_tabs(*live, {id}, false);
        erase(*live, id);
      },
      &w);
}

void delete_terminal_group(Workspace& w, const app::Action& a) {
  const hosts::TerminalGroup* group = find_group(w, node_id_of(a));
  if (!group) return;
  const Id group_id = group->id;
  std::vector<Id> members;
  for (const auto& t : hosts::saved_terminals_in_group(w.hosts()->data(), group_id)) members.push_back(t.id);
  std::set<Id> open;
  for (std::uint64_t key : tabs_of(w, members)) open.insert(*w.saved_terminals().saved_of_tab(key));
  std::optional<QString> detail;
  if (auto base = project::group_delete_detail(members.size(), open.size()))
    detail = i18n::localize(i18n::plural_key(*base, members.size()), {{"count", std::to_string(members.size())}});
  QPointer<Workspace> weak(&w);
  shared::confirm_delete(
      QString::fromStdString(group->name), detail,
      [weak, group_id, members] {
        Workspace* const live = weak.data();
        if (!live) return;
        close_saved_terminal_tabs(*live, members, false);
        live->hosts()->update([&](hosts::HostData& d) { hosts::delete_terminal_group(d, group_id); });
      },
      &w);
}

void move_terminal_node(Workspace& w, const app::Action& a) {
  const auto* move = std::get_if<app::MoveNode>(&a.payload);
  const auto parsed = move ? project::project_move_of(*move) : std::nullopt;
  if (!parsed) return;
  w.hosts()->update([&](hosts::HostData& d) { return hosts::move_terminal_node(d, parsed->first, parsed->second); });
}

}  // namespace

void add_saved_terminal_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  using project::NameMode;
  out[ActionId::OpenSavedTerminal] = [](Workspace& w, const app::Action& a) {
    w.saved_terminals().open(node_id_of(a));
  };
  out[ActionId::CloseSavedTerminal] = [](Workspace& w, const app::Action& a) {
    close_saved_terminal_tabs(w, {node_id_of(a)}, true);
  };
  out[ActionId::NewSavedTerminal] = new_saved_terminal;
  out[ActionId::NewTerminalGroup] = [](Workspace& w, const app::Action&) {
    project::open_project_name_dialog(NameMode::NewGroup, 0, w.hosts(), &w);
  };
  out[ActionId::RenameTerminalGroup] = [](Workspace& w, const app::Action& a) {
    if (find_group(w, node_id_of(a)))
      project::open_project_name_dialog(NameMode::RenameGroup, node_id_of(a), w.hosts(), &w);
  };
  out[ActionId::RenameSavedTerminal] = [](Workspace& w, const app::Action& a) {
    if (has_saved_terminal(w, node_id_of(a)))
      project::open_project_name_dialog(NameMode::RenameTerminal, node_id_of(a), w.hosts(), &w);
  };
  out[ActionId::ToggleTerminalGroup] = toggle_group;
  out[ActionId::DeleteSavedTerminal] = delete_saved_terminal;
  out[ActionId::DeleteTerminalGroup] = delete_terminal_group;
  out[ActionId::MoveTerminalNode] = move_terminal_node;
}

}  // namespace korvane::workspace
