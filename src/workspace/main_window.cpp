/*
 * Tags the top-level window with its element id and, on closing, saves the window state to the
 * given path before Qt handles the event.
 */
#include "workspace/main_window.h"

#include <QCloseEvent>

#include "ui/element_id.h"
#include "workspace/window_state.h"

namespace korvane::workspace {

MainWindow::MainWindow(std::filesystem::path state_path, QWidget* parent)
    : QMainWindow(parent), state_path_(std::move(state_path)) {
  ui::set_element_id(this, "main-window");
}

void MainWindow::closeEvent(QCloseEvent* event) {
  save_window_state(*this, state_path_);
  QMainWindow::closeEvent(event);
}

}  // namespace korvane::workspace
