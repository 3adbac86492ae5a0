#pragma once

#include <expected>
#include <string>

class QWidget;

namespace korvane::startup {

// Shows the window, restoring it first when minimised; also brings back a window that
// was hidden into the tray.
std::expected<void, std::string> restore_or_show_window(QWidget* window);

// Shows the window and gives it the front and the keyboard focus. No failure.
void activate_main_window(QWidget* window);

}  // namespace korvane::startup
