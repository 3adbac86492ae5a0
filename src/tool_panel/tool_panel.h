#pragma once

// The contract of a tool sidebar's panel: the sidebar tells it which terminal to follow
// and whether it is the panel in sight, asks it to read again after one of its commands,
// and tells it when a terminal connected and when a terminal's tab closed. A panel reads from its host only while it is
// shown; it keeps what it read per terminal until that terminal's tab closes.

#include <optional>
#include <string>

#include "tool_panel/panel_target.h"

namespace korvane::tool_panel {

struct Following {
  std::optional<PanelTarget> target;        // none: no SSH terminal to read from
  bool shown = false;                       // the panel is the one in sight
  std::optional<std::string> history_file;  // the host's chosen shell history file
};

class ToolPanel {
 public:
  virtual ~ToolPanel() = default;
  virtual void follow(const Following& following) = 0;
  // Reads again soon: a command of the panel changed the host, which takes a moment to
  // show its effect.
  virtual void reload() {}
  // The terminal's tab closed: what the panel kept for it goes.
  virtual void forget(const app::TabRef& /*tab*/) {}
  // The terminal's connection came up (again, after a reconnect): a reading that stopped by
  // itself may go on, as the host may have changed meanwhile.
  virtual void connected(const app::TabRef& /*tab*/) {}
};

}  // namespace korvane::tool_panel
