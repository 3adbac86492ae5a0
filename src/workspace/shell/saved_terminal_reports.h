#pragma once

// What the window tells the Projects panel of its local tabs: which saved terminals have
// one open, which of them is in front, and the titles their shells set.

#include <cstdint>

namespace korvane::workspace {

class Workspace;

// The saved terminals with an open tab and the one whose tab is active, for the panel.
void report_open_saved_terminals(const Workspace& w);
// The title the shell of a local tab set (or none), for the panel's row of its terminal.
void report_saved_terminal_title(const Workspace& w, std::uint64_t local_key);

}  // namespace korvane::workspace
