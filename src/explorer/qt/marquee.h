#pragma once

// The marquee of a list of rows: a press on the list's free space and a drag draw a
// rectangle over the table, the rows its height spans are handed to the list's own
// selection, and the table scrolls while the pointer is near or past its top or bottom
// edge. The start is kept past scrolling, so it stays on the rows where the drag began.

#include <QObject>
#include <QPoint>
#include <QWidget>
#include <functional>

#include "explorer/selection.h"

class QTableView;
class QTimer;

namespace korvane::explorer::qt {

class Marquee : public QObject {
 public:
  // The list's selection from the rows spanned, at every move and every scroll step.
  using Hit = std::function<void(const MarqueeRows&)>;
  Marquee(QTableView* table, Hit hit);

  // A left press on the free space at this point of the table's viewport.
  void arm(const QPoint& at);
  // Drawn: the pointer went past the drag distance since the press.
  bool running() const;
  // A move with the left button held, anywhere (the viewport has the pointer grabbed).
  void move(const QPoint& at);
  // The release: the rectangle and the scrolling go; true when it had been drawn.
  bool finish();

 private:
  void track();
  int scroll() const;

  QTableView* table_;
  Hit hit_;
  QWidget* band_;
  QTimer* autoscroll_;
  bool armed_ = false;
  QPoint press_;
  int press_content_y_ = 0;  // the press's height in the whole list, past scrolling
  QPoint pointer_;
};

}  // namespace korvane::explorer::qt
