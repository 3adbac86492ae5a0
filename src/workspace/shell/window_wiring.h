#pragma once

// What the rooms above the shell give the window they have it build: the services beside
// it, the listeners of its actions and the question a quit asks. The shell reaches the
// handlers and the bindings only through these.

#include <functional>
#include <vector>

#include "workspace/shell/window_services.h"

namespace korvane::workspace {

class Workspace;

struct WindowWiring {
  // One row per service, made in this order at each stage.
  std::vector<WindowServiceEntry> services;
  // Puts one listener per handled action on the workspace, once its services are made.
  std::function<void(Workspace&)> install_actions;
  // The close guard: true when it asked and so took the quit over; false when the window
  // may close now.
  std::function<bool(Workspace&)> confirm_quit;
};

}  // namespace korvane::workspace
