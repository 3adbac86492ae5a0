#pragma once

// A tooltip kept inside a part of the screen. Qt fits a tip to the screen only at word
// boundaries: a word longer than a line (an address, a file name with no spaces) ran across
// the whole screen and past it. These tips break such a word where its line ends.

#include <QPoint>
#include <QRect>
#include <QString>

class QLabel;
class QWidget;

namespace korvane::shared {

// The tip Qt shows now; null when none does.
QLabel* shown_tip();
// A tip's text for a plain text: nothing in it reads as markup, its spaces and line breaks
// stay, and it wraps where it has to.
QString wrapping_tooltip(const QString& text);
// Shows the rich `tip` of `widget` for the pointer at `pointer` (global), inside `area` (global)
// less a small margin and a little below the pointer (above it where the room below is short),
// no wider than that, never over the pointer where it fits beside it. `hot` (the widget's
// own coordinates) is where the pointer may move without the tip going; empty: the widget.
// `clear` (global) is text the tip leaves readable: the tip stands below it, or above it,
// where the area has the room; elsewhere as without it.
void show_tip_inside(const QPoint& pointer, const QString& tip, QWidget* widget, const QRect& area,
                     const QRect& hot = {}, const QRect& clear = {});

}  // namespace korvane::shared
