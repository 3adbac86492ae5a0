#pragma once

#include <expected>
#include <string>

class QWidget;

namespace korvane::startup {

// The application-wide handle of the main window, set once when it has opened. Null
// before that and after the window is gone.
void set_main_window_handle(QWidget* window);
QWidget* main_window_handle();

// Shows the window, restoring it first when minimised; also brings back a window that
// was hidden into the tray.
std::expected<void, std::string> restore_or_show_window(QWidget* window);

// Shows the window and gives it the front and the keyboard focus. No failure.
void activate_main_window(QWidget* window);

}  // namespace korvane::startup
