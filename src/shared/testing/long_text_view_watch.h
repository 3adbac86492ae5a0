#pragma once

// What a long text view holds and laid out: a test reads the text it was given, and proves
// that only what comes into sight is laid out.

#include <QRect>
#include <QScrollBar>
#include <QString>
#include <QTextLayout>
#include <cstddef>

#include "shared/long_text_view.h"

namespace korvane::shared {

struct LongTextViewWatch {
  // The whole text the view was given.
  static const QString& text(const LongTextView& view) { return view.text_; }
  // Characters handed to a layout since the text was set, counted again each time they are.
  static std::size_t laid_out(const LongTextView& view) { return view.laid_out_; }
  // The first character of the top row in sight.
  static int first_in_sight(LongTextView& view) { return view.top_position(); }
  // The row that holds the character at `position`, in the view's viewport.
  static QRect row_of(LongTextView& view, int position) {
    const int i = view.piece_of(position);
    const QTextLayout& layout = view.layout_of(std::size_t(i));
    const QTextLine line = layout.lineForTextPosition(position - view.pieces_[std::size_t(i)].start);
    const auto top = LongTextView::kMargin + view.heights_.top(std::size_t(i)) - view.verticalScrollBar()->value();
    return line.rect().translated(LongTextView::kMargin, qreal(top)).toAlignedRect();
  }
};

}  // namespace korvane::shared
