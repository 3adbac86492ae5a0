#pragma once

// The terminal a tool panel follows: its view, and its tab, which keys what the panel
// keeps per terminal (local and remote terminals are numbered apart).

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <utility>

#include "app/actions/payloads.h"

namespace korvane::tool_panel {

struct PanelTarget {
  QPointer<QWidget> view;  // a terminal::TerminalView
  app::TabRef tab;
  bool operator==(const PanelTarget& o) const { return view == o.view && tab == o.tab; }
};

using TabKey = std::pair<std::uint8_t, std::uint64_t>;
inline TabKey tab_key(const app::TabRef& tab) {
  return {static_cast<std::uint8_t>(tab.kind), tab.id};
}

}  // namespace korvane::tool_panel
