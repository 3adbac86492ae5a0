/*
 * Draws one card's frame in the kit's colours, reading hover and focus from the option's state
 * flags; focus outranks hover for the edge, while hover can still change the fill.
 */
#include "tool_panel/card_painter.h"

#include <QPainter>
#include <QStyleOptionViewItem>

#include "shared/kit_style.h"

namespace korvane::tool_panel {

void paint_card(QPainter& painter, const QRect& card, const QStyleOptionViewItem& option, CardHover hover) {
  const auto& s = shared::kit_style();
  const bool over = option.state & QStyle::State_MouseOver;
  const bool current = option.state & QStyle::State_HasFocus;
  const QColor edge = current                            ? s.color("ring", s.color("primary.background"))
                      : over && hover == CardHover::Edge ? s.color("muted.foreground")
                                                         : s.color("border");
  const QColor fill =
      over && hover == CardHover::Fill ? s.color("border") : s.color("card.background", s.color("background"));
  painter.setPen(QPen(edge, current ? 2 : 1));
  painter.setBrush(fill);
  // The half-pixel inset keeps a 1 px pen inside the card: at 100 px wide the outline runs from
  // 0.5 to 99.5 and covers 0 to 100.
  painter.drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), s.radius, s.radius);
}

}  // namespace korvane::tool_panel
