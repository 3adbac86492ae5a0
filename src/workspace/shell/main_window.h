#pragma once

#include <QMainWindow>

namespace korvane::workspace {

// The top-level window ("main-window"). Its close requests go to the tray's close
// handler, which the shell installs.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace korvane::workspace
