#include "shared/form_scroll.h"

#include <QApplication>
#include <QScrollBar>
#include <QShowEvent>
#include <algorithm>

namespace korvane::shared {

FormScroll::FormScroll(QWidget* parent, BarRoom room) : QScrollArea(parent), room_(room) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Not a stop of its own for Tab: it scrolls to whichever field takes the focus. It does
  // so itself only for moves between its fields, not for Tab from the footer back to the
  // first field or Shift+Tab to the last.
  setFocusPolicy(Qt::NoFocus);
  QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && widget() && widget()->isAncestorOf(now)) ensureWidgetVisible(now);
  });
  if (room_ == BarRoom::Kept) {
    QObject::connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { keep_bar_room(); });
    keep_bar_room();
  }
}

// The bar's width while it is hidden: a margin in its place.
int FormScroll::kept_bar_width() const {
  return room_ == BarRoom::Kept ? verticalScrollBar()->sizeHint().width() : 0;
}

void FormScroll::keep_bar_room() {
  const bool bar = verticalScrollBar()->maximum() > verticalScrollBar()->minimum();
  setViewportMargins(0, 0, bar ? 0 : kept_bar_width(), 0);
}

// The bar is styled only by now: its width is known.
void FormScroll::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  if (room_ == BarRoom::Kept) keep_bar_room();
}

bool FormScroll::hasHeightForWidth() const {
  return widget() != nullptr;
}

// The toolkit's own hint stops at 24 lines of text, and the dialog then scrolled a form the
// screen had room for, the longer texts of some languages cut at its end.
int FormScroll::heightForWidth(int width) const {
  const QWidget* form = widget();
  if (!form) return QScrollArea::heightForWidth(width);
  const int inner = width - 2 * frameWidth() - kept_bar_width();
  const int tall = form->hasHeightForWidth() ? form->heightForWidth(inner) : form->sizeHint().height();
  return std::max({tall, form->minimumSizeHint().height(), minimumHeight()}) + 2 * frameWidth();
}

QSize FormScroll::sizeHint() const {
  QSize hint = QScrollArea::sizeHint();
  if (widget()) hint.setHeight(heightForWidth(hint.width()));
  return hint;
}

}  // namespace korvane::shared
