#pragma once

// The terminal a tool panel follows: the port to its connection, and its tab, which keys
// what the panel keeps per terminal (local and remote terminals are numbered apart).

#include <cstdint>
#include <memory>
#include <utility>

#include "app/actions/payloads.h"
#include "tool_panel/terminal_port.h"

namespace korvane::tool_panel {

struct PanelTarget {
  std::shared_ptr<TerminalPort> port;  // never null
  app::TabRef tab;
  bool operator==(const PanelTarget& o) const { return port == o.port && tab == o.tab; }
};

using TabKey = std::pair<std::uint8_t, std::uint64_t>;
inline TabKey tab_key(const app::TabRef& tab) {
  return {static_cast<std::uint8_t>(tab.kind), tab.id};
}

}  // namespace korvane::tool_panel
