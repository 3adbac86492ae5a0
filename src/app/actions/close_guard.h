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
// (Qt closes every window on its way out). Tests may put a routine of their own in its place,
// which also starts afresh.
void quit_application();
bool quit_requested();
void set_quit_routine(std::function<void()> routine);

}  // namespace korvane::app
