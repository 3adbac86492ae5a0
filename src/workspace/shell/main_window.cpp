#include "workspace/shell/main_window.h"

#include "ui/element_id.h"

namespace korvane::workspace {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  ui::set_element_id(this, "main-window");
}

}  // namespace korvane::workspace
