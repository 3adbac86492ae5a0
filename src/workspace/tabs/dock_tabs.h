#pragma once

// The tabs of the centre dock, of every kind: their tables (terminals here, explorers in
// their own part), which tab is active and which terminal the chrome follows, and the
// steps that place, find, activate, rename, order and close tabs in the dock. Building a
// tab's panel, and what a closing tab leaves behind, stay with the workspace.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/actions/payloads.h"
#include "hosts/model/records.h"
#include "workspace/dock/dock_area.h"
#include "workspace/tabs/tab_tables.h"
#include "workspace/tabs/terminal_tabs.h"

namespace korvane::workspace {

class Explorers;

class DockTabs {
 public:
  // `owner` (the workspace) is the rename dialogs' parent.
  DockTabs(QWidget* owner, DockArea& dock);
  DockTabs(const DockTabs&) = delete;
  DockTabs& operator=(const DockTabs&) = delete;

  // The SFTP tabs' table; until then a lookup knows no explorer.
  void attach_explorers(const Explorers& explorers) { explorers_ = &explorers; }

  TerminalTabs& terminals() { return terminals_; }
  const TerminalTabs& terminals() const { return terminals_; }
  const PanelTabTables& panels() const { return panels_; }

  // --- finding ---
  // A tab's panel; null when it is not open.
  QWidget* panel_of(app::TabRef tab) const;
  // Terminal, explorer, local terminal, settings, editor: the first table that holds it.
  std::optional<app::TabRef> tab_of(QWidget* panel) const;
  // The active tab of every group in the dock's order; panels of no table are left out.
  std::vector<app::TabRef> visible_tabs() const;
  // The followed terminal when it is still in front, else the first terminal in front.
  std::optional<app::TabRef> followed_terminal() const;
  // The view of that terminal; none when no terminal is in front.
  terminal::TerminalView* followed_terminal_view() const;
  std::optional<app::TabRef> active() const { return active_; }
  // Whether a remote terminal or an SFTP tab of the host is open.
  bool host_has_tabs(hosts::Id host_id) const;

  // --- placing and activating ---
  // Adds the panel, already in its table, in front of `group` (else the active tab's group,
  // else the first group) with the focus in `focus`: it is the active tab.
  void place(QWidget* panel, TitleMaker title, QWidget* focus, TabGroup* group);
  // Makes the panel a tab of its kind: its key, its table, its place in the dock (in
  // `group`, else the active tab's group, else the first) with the focus in `focus`. None
  // for a terminal or an explorer, which have their own opening steps (Explorers::add).
  std::optional<app::TabRef> add_panel(app::TabKind kind, QWidget* panel, TitleMaker title, QWidget* focus,
                                       TabGroup* group = nullptr);
  // Makes the tab the front tab of its group and focuses it.
  void activate(app::TabRef tab);
  // The dock changed (a tab moved, was clicked or took the focus): the tab in front of
  // the group that holds the focus is the active one; then `on_changed`.
  void dock_changed();
  // The keys go back to the tab in front, or to the start page when the centre is empty.
  void focus_active();

  // --- ordering ---
  // In the group of the tab in front: the tab `step` places on, round the ends; nothing
  // while the group holds fewer than two tabs or no tab is in front.
  void step_front(int step);
  // In the group of the tab in front: the tab at `position` (from 1), 9 and above the
  // last; 0 or a position beyond the group's end does nothing.
  void switch_to(std::uint64_t position);

  // --- renaming ---
  // Opens the rename dialog on a remote terminal tab; an empty name gives the default back.
  void rename_terminal(std::uint64_t key);
  // The same for an SFTP tab; an empty name gives the explorer's own title back.
  void rename_explorer(std::uint64_t id);

  // --- closing ---
  // Takes a settings or editor tab out of its table and the dock; nothing when it is not open.
  void close_panel(app::TabRef tab);
  // Takes the panel of `tab`, already out of its table, out of the dock; `removed` runs
  // next (what the tab leaves behind goes), then, when it was the active tab, the tab now
  // in front of its group (or of the first group, if its group went with it) takes over.
  void close_in_dock(QWidget* panel, app::TabRef tab, const std::function<void()>& removed);
  // The tabs of `tab`'s group to its left, to its right, all others, or all, each through
  // `close_tab`.
  void close_tabs(app::TabRef tab, app::CloseScope scope);
  // The tab went: when it was the active tab, no tab is active now.
  void forget_active(app::TabRef tab);

  // The window's steps: a tab became the active one (that none is, after the active one
  // went, the dock's change says); the dock's tabs changed; a tab closes through its own
  // close path (with its questions); the keys go to the start page while no tab is in front.
  std::function<void(app::TabRef)> on_activated;
  std::function<void()> on_changed;
  std::function<void(app::TabRef)> close_tab;
  std::function<void()> focus_start_page;

 private:
  void set_active(app::TabRef tab);
  void activate_front(TabGroup* group);
  void follow_focus();

  QWidget* owner_;
  DockArea& dock_;
  TerminalTabs terminals_;
  PanelTabTables panels_;
  const Explorers* explorers_ = nullptr;
  std::optional<app::TabRef> active_;
  std::optional<app::TabRef> followed_;
  // A rename dialog outlives its call: it checks that the tabs are still here.
  std::shared_ptr<DockTabs*> alive_;
};

}  // namespace korvane::workspace
