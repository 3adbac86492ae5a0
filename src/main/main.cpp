#include <QApplication>
#include <QMainWindow>

#include "ui/element_id.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  korvane::ui::set_element_id(&window, "main-window");
  window.setWindowTitle("Korvane");
  window.resize(1280, 800);
  window.show();
  return app.exec();
}
