#pragma once

// The terminal side of input broadcast: the mark the workspace puts on each terminal tab
// while broadcast is on, and the checkbox a marked tab shows in its title. The workspace
// owns the targets; a tab only asks to be included or dropped, and relays what its view
// takes as Input events (a copy written with write_terminal_input is never relayed again).

#include <QPointer>
#include <QWidget>

#include "app/actions/payloads.h"

namespace korvane::shared {
class Checkbox;
}

namespace korvane::terminal {

struct BroadcastMark {
  QPointer<QWidget> workspace_focus;  // where the checkbox dispatches its action
  bool included = false;
  bool available = false;  // the terminal is connected
  bool operator==(const BroadcastMark& o) const {
    return workspace_focus == o.workspace_focus && included == o.included && available == o.available;
  }
};

// "broadcast-remote-<id>" or "broadcast-local-<id>"; toggling it dispatches
// korvane::SetBroadcastTarget with the tab and the new state at the workspace's focus.
shared::Checkbox* broadcast_checkbox(const BroadcastMark& mark, app::TabRef tab, const QString& name,
                                     QWidget* parent = nullptr);

}  // namespace korvane::terminal
