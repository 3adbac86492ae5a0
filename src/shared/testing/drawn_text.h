#pragma once

// What a test reads of text as it is drawn, rather than of the fonts and sizes meant for it.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

namespace korvane::testsupport {

// Whether the header draws the section's title as it would with room to spare: the section
// is grabbed as it stands and again widened, and the title's pixels, lined up by its
// alignment, must match. A title cut by the section's edge or shortened with "…" does not.
::testing::AssertionResult title_drawn_whole(QHeaderView& header, int section);

// The least width at which the header draws the section's title whole as its style draws it,
// not shortened by the header: found with the other sections hidden and shortening off, then
// the header is put back as it was. A title drawn shortened in a section at least this wide
// had room to be drawn whole.
int least_width_drawn_whole(QHeaderView& header, int section);

// Whether the widget draws its left-aligned text as it would with room to spare, ending
// before the `right_room` pixels at its right end that other marks take (a select's
// chevron): the widget is grabbed as it stands and again widened, and left of that room the
// pixels must match, while the widened one draws nothing more up to its own.
::testing::AssertionResult text_drawn_whole(QWidget& widget, int right_room);

// Whether the label's text, laid out as the label draws it (its font, wrapping and margins),
// fits inside the label.
::testing::AssertionResult label_text_fits(const QLabel& label);

// A text as the widget drew it: the characters and the box they took, in the widget's own
// coordinates (a text cut by a clip still has its whole box).
struct DrawnText {
  QString text;
  QRectF box;
};
// The texts the widget and its children draw, in the order drawn.
std::vector<DrawnText> drawn_texts(QWidget& widget);
// The text a header draws inside a section as it stands in its viewport.
QString drawn_in_section(QHeaderView& header, int section);
// The lines of text the widget draws, top to bottom: a line of mixed scripts is drawn in
// several runs, each of its own font's height, across the same middle.
QStringList drawn_lines(QWidget& widget);

// Whether the label draws every character of its text, over as many lines as it takes, each
// run inside the label's rectangle, and the label stands inside `within` (an ancestor) as laid
// out: nothing of the text is cut by an edge.
::testing::AssertionResult label_drawn_whole_inside(QLabel& label, const QWidget& within);

}  // namespace korvane::testsupport
