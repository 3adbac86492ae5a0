// The tabs of the last run, reopened at start and kept while the program runs, so that
// a crash loses no more than a clean quit does.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/workspace.h"

#include <algorithm>
#include <cstdio>

#include "host/host_panel.h"
#include "hosts/data/store_ops.h"
#include "workspace/shell/saved_terminal_reports.h"
#include "workspace/dock/dock_area.h"
#include "workspace/tabs/open_terminals.h"

namespace korvane::workspace {
namespace {

// The open saved terminals in the order of the rows, each that still exists once, with
// the position of the one flagged in front (the last flag wins).
struct SavedTabs {
  std::vector<hosts::SavedTerminal> terminals;
  std::optional<std::size_t> front;
};

SavedTabs saved_tabs_to_open(const hosts::HostData& data) {
  SavedTabs out;
  for (const auto& row : data.terminal_tabs) {
    auto found = std::find_if(data.saved_terminals.begin(), data.saved_terminals.end(),
                              [&](const hosts::SavedTerminal& t) { return t.id == row.terminal_id; });
    if (found == data.saved_terminals.end()) continue;
    if (row.front) out.front = out.terminals.size();
    out.terminals.push_back(*found);
  }
  return out;
}

}  // namespace

void Workspace::restore_last_run(const OpenTerminals& open) {
  restoring_ = true;
  OpenTerminals reopened;
  std::optional<std::uint64_t> front_remote;
  for (std::size_t i = 0; i < open.hosts.size(); ++i) {
    const hosts::Id id = open.hosts[i];
    // A host deleted since, or one of the last run only, has nothing to reopen.
    if (!parts_.hosts->is_saved_host(id)) continue;
    const std::size_t before = dock_tabs_->terminals().remotes().size();
    open_terminal_tab(id);
    if (dock_tabs_->terminals().remotes().size() == before) continue;
    if (open.front == i) {
      front_remote = dock_tabs_->terminals().remotes().rbegin()->first;
      reopened.front = reopened.hosts.size();
    }
    reopened.hosts.push_back(id);
  }
  kept_remote_ = std::move(reopened);

  const SavedTabs saved = saved_tabs_to_open(parts_.hosts->data());
  std::optional<std::uint64_t> front;
  for (std::size_t i = 0; i < saved.terminals.size(); ++i) {
    const std::uint64_t key = dock_tabs_->terminals().coming_local_key();
    open_local_terminal_tab(saved_->start_shell(saved.terminals[i], true), saved.terminals[i]);
    if (saved.front == i) front = key;
  }
  restoring_ = false;
  // Each tab was in front a moment while it opened; only last run's front one counts.
  front_saved_tab_ = front;

  std::optional<app::TabRef> shown;
  if (front_remote) {
    shown = app::TabRef{app::TabKind::RemoteTerminal, *front_remote};
  } else if (front) {
    shown = app::TabRef{app::TabKind::LocalTerminal, *front};
    restored_active_local_ = front;
  } else if (!dock_tabs_->terminals().remotes().empty()) {
    shown = app::TabRef{app::TabKind::RemoteTerminal, dock_tabs_->terminals().remotes().begin()->first};
  } else if (!dock_tabs_->terminals().locals().empty()) {
    shown = app::TabRef{app::TabKind::LocalTerminal, dock_tabs_->terminals().locals().begin()->first};
  }
  if (shown) dock_tabs_->activate(*shown);
  focus_start_place();
  keep_open_tabs();
}

void Workspace::focus_start_place() {
  // The hosts panel keeps the keyboard unless it is closed.
  if (!settings::settings_snapshot(*parts_.settings)->sidebar_collapsed) return host_panel_->setFocus();
  restore_workspace_focus();
}

void Workspace::keep_open_tabs() {
  if (restoring_) return;
  report_open_saved_terminals(*this);
  std::vector<hosts::SavedTerminalTab> saved;
  OpenTerminals remote;
  for (QWidget* panel : dock_->panels()) {
    const auto tab = dock_tabs_->tab_of(panel);
    if (!tab) continue;
    if (tab->kind == app::TabKind::LocalTerminal) {
      if (auto saved_id = saved_->saved_of_tab(tab->id)) saved.push_back({*saved_id, front_saved_tab_ == tab->id});
    } else if (tab->kind == app::TabKind::RemoteTerminal) {
      const auto host_id = static_cast<hosts::Id>(dock_tabs_->terminals().remote(tab->id)->host().id);
      if (!parts_.hosts->is_saved_host(host_id)) continue;
      if (dock_tabs_->active() == tab) remote.front = remote.hosts.size();
      remote.hosts.push_back(host_id);
    }
  }
  if (saved != parts_.hosts->data().terminal_tabs)
    parts_.hosts->update([&](hosts::HostData& d) { hosts::set_saved_terminal_tabs(d, std::move(saved)); });
  if (!parts_.open_terminals_file || kept_remote_ == remote) return;
  if (auto written = write_open_terminals(*parts_.open_terminals_file, remote); !written) {
    // Like the window's place: the next start merely opens fewer tabs.
    std::fprintf(stderr, "korvane: %s\n", written.error().c_str());
    return;
  }
  kept_remote_ = std::move(remote);
}

}  // namespace korvane::workspace
