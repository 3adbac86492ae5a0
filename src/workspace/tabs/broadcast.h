#pragma once

// Input broadcast: whether it is on, the checked terminals, the marks on their tabs, the
// repeat of typed input to the other checked terminals and the tiling of the checked tabs.

#include <QString>
#include <functional>
#include <vector>

#include "app/actions/payloads.h"
#include "workspace/tabs/broadcast_rules.h"

class QWidget;

namespace korvane::terminal::view_event {
struct Input;
}

namespace korvane::workspace {

class DockArea;
class TerminalTabs;

class Broadcast {
 public:
  // `marks_dispatch_to` is where a tab's checkbox sends its action (the workspace).
  Broadcast(const TerminalTabs& tabs, DockArea& dock, QWidget* marks_dispatch_to);

  bool active() const { return active_; }
  bool keys() const { return keys_; }
  const std::vector<BroadcastEntry>& targets() const { return targets_; }
  // The connected terminals, each with the session it runs now.
  std::vector<BroadcastEntry> candidates() const;
  void toggle();
  void set_target(app::TabRef tab, bool include);
  void toggle_keys();
  // The only writer of the tabs' marks; drops the targets whose session ended.
  void update_marks();
  // True while update_marks writes the marks (a mark that changes then needs no second round).
  bool updating_marks() const { return updating_marks_; }
  // Repeats what was typed in a checked terminal to the other checked ones.
  void repeat_input(app::TabRef source, const terminal::view_event::Input& input);

  // After the state or the targets changed.
  std::function<void()> on_changed;
  // After a toggle or a new target: the keys go back to the active terminal.
  std::function<void()> focus_active;

 private:
  // `keyboard_at`: the element id of the strip's button the request came from with the
  // keyboard on it, which keeps the keyboard; else the keys go back to the front terminal.
  void changed(const QString& keyboard_at);
  void arrange_grid();

  const TerminalTabs& tabs_;
  DockArea& dock_;
  QWidget* marks_dispatch_to_;
  std::vector<BroadcastEntry> targets_;
  bool active_ = false;
  bool keys_ = false;
  bool updating_marks_ = false;
};

}  // namespace korvane::workspace
