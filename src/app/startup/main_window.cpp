#include "app/startup/main_window.h"

#include <QWidget>

#include "app/actions/main_window.h"

namespace korvane::startup {

std::expected<void, std::string> restore_or_show_window(QWidget* window) {
  if (!window || !window->isWindow()) return std::unexpected(std::string("The main window has no native window"));
  if (window->isMinimized()) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  }
  window->show();
  return {};
}

void activate_main_window(QWidget* window) {
  (void)restore_or_show_window(window);
  app::bring_window_forward(window);
}

}  // namespace korvane::startup
