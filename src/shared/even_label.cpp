/*
 * Lays a text out off screen to count its lines, then searches for a narrower width with the same
 * count when the last line is nearly empty. The label's paint handler asks for that width through
 * a one-entry cache and draws in a narrower box, or leaves the drawing to QLabel when nothing
 * changes.
 */
#include "shared/even_label.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>

#include "shared/plain_text.h"

namespace korvane::shared {
namespace {

struct Lines {
  int count = 0;
  bool lone_last = false;  // the last of several lines holds one letter or none
};

// The text's lines at that width, wrapped as a word-wrapped label wraps it.
Lines lines_at(const QString& text, const QFont& font, int width, QPaintDevice* device) {
  QString shown = text;
  // QTextLayout breaks at a line separator, not at a newline. The swap is one character for one,
  // so the line positions still index the string.
  shown.replace(u'\n', QChar::LineSeparator);
  QTextLayout layout(shown, font, device);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  Lines lines;
  QString last;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    ++lines.count;
    last = shown.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  // Punctuation is not counted, so a letter with its full stop is still alone.
  const auto letters = std::count_if(last.begin(), last.end(), [](QChar c) { return c.isLetterOrNumber(); });
  lines.lone_last = lines.count > 1 && letters <= 1;
  return lines;
}

}  // namespace

int even_text_width(const QString& text, const QFont& font, int width, QPaintDevice* device) {
  if (text.isEmpty() || width <= 1) return width;
  const Lines full = lines_at(text, font, width, device);
  if (!full.lone_last) return width;
  int narrow = width / 2;
  int wide = width;
  // Halves the range, relying on a wider line never needing more lines. From 300 it tries 225
  // first: too many lines moves the lower bound to 226, otherwise 225 becomes the upper bound.
  while (narrow < wide) {
    const int middle = (narrow + wide) / 2;
    if (lines_at(text, font, middle, device).count > full.count)
      narrow = middle + 1;
    else
      wide = middle;
  }
  // A single letter after an explicit line break stays alone at every width, so narrowing is given
  // up.
  return lines_at(text, font, wide, device).lone_last ? width : wide;
}

EvenLabel::EvenLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  set_plain_text(this, text);
  setWordWrap(true);
}

void EvenLabel::paintEvent(QPaintEvent* event) {
  const QRect room = contentsRect();
  const int width = even_width(room.width());
  if (width >= room.width()) {
    QLabel::paintEvent(event);
    return;
  }
  // As the label draws a plain text, in a narrower box where its alignment puts it.
  QPainter painter(this);
  // Resolves leading and trailing to left or right for the layout direction before the box is
  // placed.
  const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
  int left = room.left();
  if (align & Qt::AlignHCenter)
    left += (room.width() - width) / 2;
  else if (align & Qt::AlignRight)
    left += room.width() - width;
  const QRect box(left, room.top(), width, room.height());
  const int flags =
      int(align) | Qt::TextWordWrap | (text().isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
  style()->drawItemText(&painter, box, flags, palette(), isEnabled(), text(), foregroundRole());
}

int EvenLabel::even_width(int width) const {
  // Repaints with the same width, text and font skip the repeated layouts.
  if (width == measured_width_ && text() == measured_text_ && font() == measured_font_) return even_width_;
  measured_width_ = width;
  measured_text_ = text();
  measured_font_ = font();
  even_width_ = even_text_width(text(), font(), width, const_cast<EvenLabel*>(this));
  return even_width_;
}

}  // namespace korvane::shared
