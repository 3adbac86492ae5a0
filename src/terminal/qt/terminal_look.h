#pragma once

// What a terminal draws with now: the font, the monospace fallback and the colours of the
// settings in force, or the light defaults when no settings runtime is there (tests).

#include <string>

#include "settings/app_values.h"
#include "terminal/qt/grid_painter.h"

namespace korvane::terminal {

struct TerminalLook {
  settings::ActiveTerminalFont font;
  std::string mono;
  GridColors colors;
};

TerminalLook terminal_look(const settings::AppContext* context);

}  // namespace korvane::terminal
