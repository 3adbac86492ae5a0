#pragma once

class QWidget;

namespace korvane::app {

// The one handle of the application's main window: set once when it has opened (a
// later window does not replace a live one), null before that and after the window is
// gone; null clears it.
void set_main_window(QWidget* window);
QWidget* main_window();

// Shows the window (restored when minimised, visible again when hidden into the tray),
// then raises and activates it.
void bring_window_forward(QWidget* window);

// What the show-or-hide hotkey does: the active main window is put away, any other is
// brought forward.
void toggle_window(QWidget* window);

}  // namespace korvane::app
