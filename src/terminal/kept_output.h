#pragma once

// The grid as text: plain, for readers of a terminal, and with its colours, for a terminal
// that is shown again later (a saved terminal, a reconnect). Terminal locked.

#include <optional>
#include <string>

#include "vt/terminal.h"

namespace korvane::terminal {

// The last `lines` non-blank lines (0 counts as 1), from the start of their wrapped line.
std::string terminal_plain_text(const vt::Terminal& term, unsigned lines);

// The last `lines` lines as text with one SGR sequence per change of style; none on the
// alternate screen.
std::optional<std::string> capture_kept_output(const vt::Terminal& term, int lines);

}  // namespace korvane::terminal
