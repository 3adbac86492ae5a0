#include "app/startup/main_window.h"

#include <QWidget>

#include "app/actions/main_window.h"

// One handle for the whole program lives in app/actions; these are the start-up's names for it.
namespace korvane::startup {

void set_main_window_handle(QWidget* window) {
  if (!app::main_window()) app::set_main_window(window);
}

QWidget* main_window_handle() { return app::main_window(); }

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
