#pragma once

// The frame of a card in a panel's list: its fill, and its edge, which rings the current
// row; the pointer over it strengthens the edge or the fill, or neither.

#include <QRect>

class QPainter;
class QStyleOptionViewItem;

namespace korvane::tool_panel {

enum class CardHover { Edge, Fill, None };

// Paints the frame in `card`; the painter keeps its pen and brush changed.
void paint_card(QPainter& painter, const QRect& card, const QStyleOptionViewItem& option, CardHover hover);

}  // namespace korvane::tool_panel
