#pragma once

// The program's window as the rooms below make it up: the services beside it, the
// handlers of its actions and its quit question, handed to the shell that builds it.

#include "workspace/shell/window_wiring.h"

namespace korvane::workspace {

WindowWiring program_wiring();

}  // namespace korvane::workspace
