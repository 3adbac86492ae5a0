#pragma once

// The box that follows the pointer while entries of one pane are dragged over the list of
// the other, saying what a drop there would start ("Upload 3 items"). The list that takes
// the drop shows it; anywhere else only the pointer's not-allowed cursor shows.

#include <QLabel>
#include <QPoint>
#include <QString>

class QPaintEvent;

namespace korvane::explorer::qt {

class FileDragPreview : public QLabel {
 public:
  explicit FileDragPreview(QWidget* owner);
  // Beside the pointer at `global`, so that the pointer stays over the list under it.
  void show_at(const QPoint& global, const QString& label);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace korvane::explorer::qt
