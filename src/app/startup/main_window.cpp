#include "app/startup/main_window.h"

#include <QPointer>
#include <QWidget>

namespace korvane::startup {
namespace {

QPointer<QWidget>& handle() {
  static QPointer<QWidget> window;
  return window;
}

}  // namespace

void set_main_window_handle(QWidget* window) {
  if (!handle()) handle() = window;
}

QWidget* main_window_handle() { return handle().data(); }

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
  if (!window) return;
  window->raise();
  window->activateWindow();
}

}  // namespace korvane::startup
