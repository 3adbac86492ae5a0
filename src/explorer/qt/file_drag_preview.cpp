/*
 * Shows a small label beside the pointer in a tooltip window that takes neither focus nor input.
 * show_at() sets text, size and rounded mask only when the label changes, but moves the window on
 * each call. paintEvent() then draws box and text itself in the kit's colours instead of leaving
 * that to QLabel.
 */
#include "explorer/qt/file_drag_preview.h"

#include <QBitmap>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::explorer::qt {

FileDragPreview::FileDragPreview(QWidget* owner)
    : QLabel(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                        Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint) {
  ui::set_element_id(this, "file-drag-preview");
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setTextFormat(Qt::PlainText);
  const auto& style = shared::kit_style();
  setContentsMargins(style.px(0.75), style.px(0.5), style.px(0.75), style.px(0.5));
}

void FileDragPreview::show_at(const QPoint& global, const QString& label) {
  if (text() != label) {
    setText(label);
    adjustSize();
    // The rounded corners by shape rather than by a transparent background, which needs
    // a compositor.
    const double radius = shared::kit_style().radius;
    QBitmap shape(size());
    shape.fill(Qt::color0);
    QPainter painter(&shape);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    // The painter has to let go of the bitmap before setMask() reads it.
    painter.end();
    setMask(shape);
  }
  // Half its height up centres the box on the pointer: a box 30 high at y 200 starts at 185.
  move(global + QPoint(shared::kit_style().px(0.75), -height() / 2));
  if (!isVisible()) show();
}

void FileDragPreview::paintEvent(QPaintEvent*) {
  const auto& style = shared::kit_style();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(style.color("border", palette().color(QPalette::Mid)));
  painter.setBrush(style.color("popover.background", palette().color(QPalette::Window)));
  // Half a pixel in on each side keeps the one-pixel outline inside the widget: at a width of 100
  // it is centred on 0.5 and 99.5.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), style.radius, style.radius);
  painter.setFont(font());
  painter.setPen(style.color("popover.foreground", palette().color(QPalette::WindowText)));
  painter.drawText(contentsRect(), Qt::AlignCenter, text());
}

}  // namespace korvane::explorer::qt
