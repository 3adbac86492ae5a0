#pragma once

// A horizontal slider over whole numbers. Two signals: every change of the value by the
// user, and the end of a change: after each keyboard or wheel step, and when a pointer
// interaction that moved the value ends (after its last ordinary change). Values set by
// the program tell neither.

#include <QSlider>
#include <functional>
#include <string_view>

namespace korvane::shared {

class Slider : public QSlider {
 public:
  Slider(std::string_view element_id, int minimum, int maximum, int step, QWidget* parent = nullptr);

  void set_number(int value);
  void on_change(std::function<void(int)> handler);
  void on_change_finished(std::function<void(int)> handler);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void finish_if_moved(int before);

  std::function<void(int)> on_change_;
  std::function<void(int)> on_finished_;
  bool setting_ = false;
  int pressed_at_ = 0;
};

}  // namespace korvane::shared
