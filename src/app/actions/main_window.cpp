/*
 * Remembers the main window in a QPointer, which becomes null by itself when the widget is
 * destroyed, and shows, raises or hides a window on request.
 */
#include "app/actions/main_window.h"

#include <QPointer>
#include <QWidget>

namespace korvane::app {
namespace {

QPointer<QWidget>& handle() {
  static QPointer<QWidget> window;
  return window;
}

}  // namespace

void set_main_window(QWidget* window) {
  if (!window || !handle()) handle() = window;
}

QWidget* main_window() {
  return handle().data();
}

void bring_window_forward(QWidget* window) {
  if (!window) return;
  if (window->isMinimized()) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->showNormal();
  }
  window->show();
  window->raise();
  window->activateWindow();
}

void toggle_window(QWidget* window) {
  if (!window) return;
  // Qt reports a minimised window as visible, so that state is tested separately; such a window is
  // brought forward, not hidden.
  if (window->isVisible() && window->isActiveWindow() && !window->isMinimized()) {
    window->hide();
    return;
  }
  bring_window_forward(window);
}

}  // namespace korvane::app
