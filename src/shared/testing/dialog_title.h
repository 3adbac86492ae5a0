#pragma once

// A kit dialog's title line as it is drawn: the text painted, cut with "…" where the line
// is short of room, the whole title, and whether the line lies inside the dialog on the screen.

#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QWidget>

#include "shared/elided_label.h"
#include "ui/element_id.h"

namespace korvane::shared::testing {

struct DrawnTitle {
  QString shown;
  QString whole;
  bool inside = false;  // the line within the dialog, and the dialog within its screen's width
};

inline DrawnTitle drawn_title(QWidget* dialog) {
  const auto* line = ui::find_element<QLabel>(dialog, "dialog-title");
  if (!line) return {};
  const auto* cut = dynamic_cast<const ElidedLabel*>(line);
  const QRect at(line->mapToGlobal(QPoint(0, 0)), line->size());
  const QRect frame(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
  const QScreen* screen = dialog->screen();
  const bool across = screen && frame.left() >= screen->availableGeometry().left() &&
                      frame.right() <= screen->availableGeometry().right();
  return {cut ? cut->shown_text() : line->text(), cut ? cut->full_text() : line->text(),
          line->isVisible() && frame.contains(at) && across};
}

}  // namespace korvane::shared::testing
