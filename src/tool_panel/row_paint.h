#pragma once

// The painted parts of a list whose rows read as a tree: the background of the row a menu
// is about or that is in front, the row within the item's side padding, a row's button at
// its end, and the mark of where a dragged row would land.

#include <QColor>
#include <QRect>
#include <cstdint>
#include <string_view>

class QPainter;

namespace korvane::tool_panel {

// The theme's active-row overlay laid over the sidebar, stronger in a dark theme and its
// lightness change tripled in a light one, so that it shows on either.
QColor row_highlight_color();
// The row's background: the highlight while `highlighted` (the row a menu is about, in
// front or current), else the hover colour while `hovered`, else none.
void paint_row_background(QPainter& painter, const QRect& row, bool highlighted, bool hovered);
QRect row_rect(const QRect& item);
// A square at the row's end.
QRect row_button_rect(const QRect& row);
// The button's icon, on the hover background while the pointer is on it.
void paint_row_button(QPainter& painter, const QRect& button, std::string_view icon, const QColor& color, bool pointed);

// A line along the row's top or bottom edge, or the row framed on the drop background.
enum class DropMark : std::uint8_t { Before, After, Into };
void paint_drop_mark(QPainter& painter, const QRect& row, DropMark mark);

}  // namespace korvane::tool_panel
