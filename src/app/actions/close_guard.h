#pragma once

#include <functional>

class QWidget;

namespace korvane::app {

// Installed by the workspace when it is built: runs its quit check on the main window
// and answers true when it has taken the close or quit request over (it asks the user
// first and acts later itself).
using CloseGuard = std::function<bool(QWidget* window)>;

void set_close_guard(CloseGuard guard);
void clear_close_guard();
const CloseGuard* close_guard();

// Ends the application's event loop. From here on windows may close without asking
// (Qt closes every window on its way out).
void quit_application();
bool quit_requested();

// What quitting does, and whether it was asked for; a test puts a routine of its own in
// its place (testing/quit_routine.h).
struct QuitState {
  std::function<void()> routine;
  bool requested = false;
};
QuitState& quit_state();

}  // namespace korvane::app
