#pragma once

// The widget of a menu entry the kit draws itself: its check, icon, label and the
// description under it. The menu keeps the mouse and the keys; the row only draws,
// lit while its entry is the menu's active one.

#include <QWidget>

#include "shared/menu.h"

class QAction;

namespace korvane::shared {

class MenuRowView : public QWidget {
 public:
  MenuRowView(QMenu* menu, QAction* action, MenuRow row);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  // Where the texts start, past the check and the icon.
  int text_left() const;
  int description_width() const;
  QColor color_of(std::string_view ordinary) const;

  QMenu* menu_;
  QAction* action_;
  MenuRow row_;
};

}  // namespace korvane::shared
