#pragma once

// A popover: a floating panel anchored below a widget. It closes on Escape, on a click
// outside and when it loses the focus, and gives the focus back to its anchor.

#include <QFrame>
#include <QPointer>
#include <string_view>

namespace korvane::shared {

class Popover : public QFrame {
 public:
  explicit Popover(std::string_view element_id, QWidget* anchor);
  void set_content(QWidget* content);
  // Shows below the anchor (above when there is no room below).
  void open();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QPointer<QWidget> anchor_;
  QWidget* content_ = nullptr;
};

}  // namespace korvane::shared
