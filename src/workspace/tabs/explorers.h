#pragma once

// The window's explorers: their table under explorer tab ids, the commands that pass
// through here before the explorer sees them, their connection questions, and the app
// lock's step. An explorer is a tab of the dock, or the Files tool's explorer of a
// terminal, which goes only with that terminal.

#include <QMetaObject>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "app/actions/payloads.h"
#include "workspace/dock/dock_area.h"
#include "workspace/tabs/explorer_panel.h"

namespace korvane::workspace {

class ConnectionQuestions;

class Explorers {
 public:
  // `owner` keeps the Files tool's explorers (hidden) and watches every explorer go.
  Explorers(QWidget* owner, DockArea& dock, ConnectionQuestions& questions);
  ~Explorers();
  Explorers(const Explorers&) = delete;
  Explorers& operator=(const Explorers&) = delete;

  // A new explorer tab id, taken before the panel is built (its panes send it).
  std::uint64_t reserve_id() { return next_++; }
  // Takes the explorer in under its id: attached to a terminal (the Files tool's explorer,
  // which goes with the terminal's tab), else as a tab of the dock, in `group` (none: where
  // the window places a new tab). Local and remote terminals are numbered apart, so a
  // terminal is named by its tab.
  void add_reserved(std::uint64_t id, ExplorerPanel* panel, std::optional<app::TabRef> terminal = std::nullopt,
                    TabGroup* group = nullptr);
  // Quit: every explorer's worker ends and its thread is joined.
  void shut_down_all();
  ExplorerPanel* panel(std::uint64_t id) const;
  const std::map<std::uint64_t, ExplorerPanel*>& panels() const { return explorers_; }
  std::optional<std::uint64_t> of_terminal(app::TabRef terminal) const;
  // The terminal whose Files tool the explorer is; none for an SFTP tab.
  std::optional<app::TabRef> terminal_of(std::uint64_t explorer) const;
  std::optional<app::TabRef> tab_of(const QWidget* panel) const;
  // Every explorer command passes here first: a few are carried out here, the rest are
  // handed to the explorer. A stale tab or connection number does nothing.
  void handle(const app::ExplorerActionPayload& action);
  // The first explorer that holds the keyboard focus of `window`.
  std::optional<std::uint64_t> focused(const QWidget* window) const;
  // The app lock's step before it locks: every explorer's find-files window closes, as
  // it would stay usable beside the unlock screen. True when the caller may lock now;
  // false, with nothing closed, when the lock does not apply or is busy.
  bool apply_lock(bool lock_applies, bool lock_busy);
  // Closes an explorer tab; a terminal's Files explorer goes only with its terminal,
  // through the terminal's own close question.
  void remove_tab(std::uint64_t id);
  // Takes the explorer out of the tables and withdraws its questions; it stays alive.
  ExplorerPanel* take(std::uint64_t id);
  // Nothing an explorer reports reaches the window any more (it is going).
  void detach_all();

  // The window's steps: a new tab in the dock (in `group`, or where the window places new
  // tabs when none), closing a terminal tab (with its question), a closed tab's temporary
  // host, and an explorer that left the table.
  std::function<void(QWidget* panel, TitleMaker title, QWidget* focus, TabGroup* group)> place_tab;
  std::function<void(app::TabRef terminal)> close_terminal_tab;
  std::function<void(hosts::Id host)> forget_host;
  std::function<void(std::uint64_t id)> on_forgotten;
  // A Files tool's explorer changed what its header shows.
  std::function<void()> on_files_tool_changed;
  // An SFTP tab's connection or its panes' notices changed: the status bar shows them.
  std::function<void()> on_tab_state_changed;
  // Set by the editor tabs: brings forward the editor tab that shows the file the
  // explorer names; false when no tab shows it.
  std::function<bool(std::uint64_t explorer, const FileTarget&)> focus_editor_of_file;
  // Where the explorers' usage features go.
  std::function<void(std::string_view feature)> record_feature;
  // An explorer's connection to its host went through: once per connection number.
  std::function<void(hosts::Id host)> on_connected;

 private:
  // The same as take for an explorer that is gone or going: its panel is not touched.
  void forget(std::uint64_t id);
  void on_tab_event(std::uint64_t id, const ExplorerEvent& event);
  void record(std::string_view feature) const;

  QWidget* owner_;
  DockArea& dock_;
  ConnectionQuestions& questions_;
  std::map<std::uint64_t, ExplorerPanel*> explorers_;
  struct TabOrder {
    bool operator()(const app::TabRef& a, const app::TabRef& b) const {
      return std::pair(a.kind, a.id) < std::pair(b.kind, b.id);
    }
  };
  std::map<app::TabRef, std::uint64_t, TabOrder> terminal_explorers_;  // terminal tab -> its Files explorer
  std::map<std::uint64_t, QMetaObject::Connection> gone_watch_;
  std::map<std::uint64_t, std::uint64_t> connected_;  // explorer -> its connection last reported connected
  std::uint64_t next_ = 1;
};

}  // namespace korvane::workspace
