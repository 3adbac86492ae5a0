/*
 * Paints row backgrounds, buttons and drop marks with theme colours and sizes scaled by the
 * style's px(). row_rect narrows an item to its row, and row_button_rect places the button from a
 * row, so painting and hit testing agree when both use them. The background and button shapes are
 * drawn with the painter's pen as it stands; a caller that wants no outline must set NoPen first.
 */
#include "tool_panel/row_paint.h"

#include <QPainter>

#include <algorithm>

#include "shared/icon.h"
#include "shared/kit_style.h"

namespace korvane::tool_panel {

QColor row_highlight_color() {
  const auto& style = shared::kit_style();
  const QColor a = style.color("sidebar.background", style.color("background", Qt::white));
  QColor b = style.color("list.active.background", QColor(0, 0, 0, 20));
  // Doubling stops at opaque: alpha 0.3 becomes 0.6, and 0.7 becomes 1.0.
  if (style.dark) b.setAlphaF(std::min(1.0, double(b.alphaF()) * 2));
  auto over = [](const QColor& base, const QColor& top) {
    const double t = top.alphaF();
    return QColor::fromRgbF(top.redF() * t + base.redF() * (1 - t), top.greenF() * t + base.greenF() * (1 - t),
                            top.blueF() * t + base.blueF() * (1 - t), 1.0);
  };
  QColor mixed = over(a, b);
  if (!style.dark) {
    const double l = std::clamp(double(a.lightnessF()) + double(mixed.lightnessF() - a.lightnessF()) * 3, 0.0, 1.0);
    mixed = QColor::fromHslF(mixed.hslHueF(), mixed.hslSaturationF(), l, 1.0);
  }
  return mixed;
}

void paint_row_background(QPainter& painter, const QRect& row, bool highlighted, bool hovered) {
  const auto& style = shared::kit_style();
  QColor background;
  if (highlighted)
    background = row_highlight_color();
  else if (hovered)
    background = style.color("list.hover.background");
  if (!background.isValid()) return;
  painter.setBrush(background);
  painter.drawRoundedRect(row, style.radius, style.radius);
}

QRect row_rect(const QRect& item) {
  const int pad = shared::kit_style().px(0.25);
  return item.adjusted(pad, 0, -pad, 0);
}

QRect row_button_rect(const QRect& row) {
  const auto& style = shared::kit_style();
  // If px() gives 4 for 0.25 and 24 for 1.5, a row 26 high gets a side of min(22, 24) = 22, with 2
  // pixels left above it.
  const int side = std::min(row.height() - style.px(0.25), style.px(1.5));
  return {row.right() - style.px(0.5) - side, row.top() + (row.height() - side) / 2, side, side};
}

void paint_row_button(QPainter& painter, const QRect& button, std::string_view icon, const QColor& color,
                      bool pointed) {
  const auto& style = shared::kit_style();
  if (pointed) {
    painter.setBrush(style.color("secondary.hover", style.color("muted.background")));
    painter.drawRoundedRect(button, style.radius, style.radius);
  }
  // A button 24 wide with an icon size of 14 gets an inset of 5 on each side.
  const int inset = (button.width() - style.px(0.875)) / 2;
  shared::paint_icon(painter, button.adjusted(inset, inset, -inset, -inset), icon, color);
}

void paint_drop_mark(QPainter& painter, const QRect& row, DropMark mark) {
  const auto& style = shared::kit_style();
  const QColor line = style.color("ring", style.color("primary.background"));
  switch (mark) {
    case DropMark::Before: painter.fillRect(QRect(row.left(), row.top(), row.width(), 1), line); return;
    // bottom() is the last pixel line inside the rectangle, so the mark stays within the row.
    case DropMark::After: painter.fillRect(QRect(row.left(), row.bottom(), row.width(), 1), line); return;
    case DropMark::Into:
      painter.setBrush(style.color("accent.background", style.color("list.hover.background")));
      painter.setPen(line);
      painter.drawRoundedRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), style.radius, style.radius);
      // The painter goes back with NoPen, not with the pen it had before this mark.
      painter.setPen(Qt::NoPen);
      return;
  }
}

}  // namespace korvane::tool_panel
