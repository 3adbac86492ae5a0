/*
 * Places a frameless popup beside its anchor and carries the keyboard focus into the content and
 * back, with set_content() filling the layout that open() measures, so the content goes in first.
 */
#include "shared/popover.h"

#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::shared {

Popover::Popover(std::string_view element_id, QWidget* anchor)
    : QFrame(anchor, Qt::Popup | Qt::FramelessWindowHint), anchor_(anchor) {
  install_kit();
  ui::set_element_id(this, element_id);
  set_block(this, "popover");
  setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(this);
  const int pad = kit_style().px(0.75);
  column->setContentsMargins(pad, pad, pad, pad);
}

void Popover::set_content(QWidget* content) {
  // The popover owns its content: the previous widget is destroyed here, so callers must not keep
  // using it.
  delete content_;
  content_ = content;
  content->setParent(this);
  layout()->addWidget(content);
}

void Popover::open() {
  adjustSize();
  if (const QWidget* const anchor = anchor_.data()) {
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height() + 4));
    if (const QScreen* screen = anchor->screen()) {
      const QRect room = screen->availableGeometry();
      // With room down to y 1079, an anchor at y 1000 and a popover 200 high, 1034 + 200 does not
      // fit, so y becomes 1000 - 200 - 4 = 796.
      if (at.y() + height() > room.bottom()) at.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height() - 4);
      // The inner max keeps clamp's bounds in order when the popover is wider than the screen.
      at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
    }
    move(at);
  }
  show();
  if (content_) content_->setFocus(Qt::PopupFocusReason);
}

void Popover::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    event->accept();
    return;
  }
  QFrame::keyPressEvent(event);
}

void Popover::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  if (anchor_) anchor_->setFocus(Qt::PopupFocusReason);
}

}  // namespace korvane::shared
