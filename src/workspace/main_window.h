#pragma once

#include <QMainWindow>
#include <filesystem>

namespace korvane::workspace {

// The top-level window ("main-window"). Closing it saves its place to `state_path`.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(std::filesystem::path state_path, QWidget* parent = nullptr);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::filesystem::path state_path_;
};

}  // namespace korvane::workspace
