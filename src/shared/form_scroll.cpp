#include "shared/form_scroll.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QPoint>
#include <QRect>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <utility>
#include <algorithm>

namespace korvane::shared {

FormScroll::FormScroll(QWidget* parent) : QScrollArea(parent) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Not a stop of its own for Tab: it scrolls to whichever field takes the focus. It does
  // so itself only for moves between its fields, not for Tab from the footer back to the
  // first field or Shift+Tab to the last.
  setFocusPolicy(Qt::NoFocus);
  QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (!now || !widget() || !widget()->isAncestorOf(now)) return;
    show_whole(now);
    // Seen whole as it takes the keys (a button clicked, the keys given back after a job): a
    // growing form scrolls nothing for it later.
    const QRect at(now->mapTo(viewport(), QPoint(0, 0)), now->size());
    unseen_focus_ = !at.isEmpty() && viewport()->rect().contains(at) ? nullptr : now;
    if (unseen_focus_) keep_focus_whole_later(false);
  });
  QObject::connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { keep_bar_room(); });
  keep_bar_room();
}

// The width the shown bar takes from the view, as the toolkit lays it out: kept as a margin
// while the bar is hidden.
int FormScroll::kept_bar_width() const {
  int room = verticalScrollBar()->sizeHint().width();
  if (style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, this))
    room += style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, this);
  return room;
}

void FormScroll::keep_bar_room() {
  const bool bar = verticalScrollBar()->maximum() > verticalScrollBar()->minimum();
  const int right = bar ? 0 : kept_bar_width();
  if (viewportMargins().right() != right) setViewportMargins(0, 0, right, 0);
}

// The bar is styled only by now: its width is known.
void FormScroll::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  keep_bar_room();
  // The form took its width while hidden, after its fields had been laid out at another:
  // laid out again, no field stays wider than the form, its right end cut off.
  if (QLayout* fields = widget() ? widget()->layout() : nullptr) fields->setGeometry(widget()->rect());
}

// The bar's width follows the kit's style and size.
void FormScroll::changeEvent(QEvent* event) {
  QScrollArea::changeEvent(event);
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) keep_bar_room();
}

// A view made shorter (a notice below the dialog taking room from it) may cut the field that
// has the keys.
void FormScroll::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  if (event->size().height() < event->oldSize().height()) keep_focus_whole_later(true);
}

bool FormScroll::eventFilter(QObject* watched, QEvent* event) {
  const bool done = QScrollArea::eventFilter(watched, event);
  if (watched == widget() && event->type() == QEvent::Resize) keep_focus_whole_later(false);
  return done;
}

// Once the form's layout has placed its fields at the new size. A form that grew scrolls only
// for a field not yet seen whole since it took the keys (a section laid out after it): one the
// user has seen, a button just clicked, stays where it is while the dialog grows around it.
void FormScroll::keep_focus_whole_later(bool seen_ones_too) {
  check_seen_focus_ = check_seen_focus_ || seen_ones_too;
  if (focus_check_queued_) return;
  focus_check_queued_ = true;
  QTimer::singleShot(0, this, [this] {
    focus_check_queued_ = false;
    const bool any = std::exchange(check_seen_focus_, false);
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !widget() || !widget()->isAncestorOf(focus)) return;
    if (!any && focus != unseen_focus_) return;
    const QRect at(focus->mapTo(viewport(), QPoint(0, 0)), focus->size());
    const QRect seen = viewport()->rect();
    if (seen.contains(at)) {
      unseen_focus_ = nullptr;
    } else if (seen.intersects(at)) {
      show_whole(focus);
    }
  });
}

// The toolkit's own scroll to a widget brings only a text field's cursor into sight, and
// leaves the field's lower edge cut off at the view's bottom. As the toolkit's, it scrolls
// only a field out of sight, and then keeps some room beyond it.
void FormScroll::show_whole(QWidget* field) {
  constexpr int kMargin = 50;  // as much room as the toolkit keeps
  const QRect at(field->mapTo(widget(), QPoint(0, 0)), field->size());
  QScrollBar* bar = verticalScrollBar();
  const int top = bar->value();
  const int seen = viewport()->height();
  if (at.height() > seen)
    bar->setValue(at.center().y() - seen / 2);
  else if (at.bottom() >= top + seen)
    bar->setValue(at.bottom() + 1 - seen + kMargin);
  else if (at.top() < top)
    bar->setValue(at.top() - kMargin);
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

QSize FormScroll::minimumSizeHint() const {
  QSize hint = QScrollArea::minimumSizeHint();
  if (const QWidget* form = widget()) {
    const int least = std::max(form->minimumSizeHint().width(), form->minimumWidth());
    hint.setWidth(std::max(hint.width(), least + 2 * frameWidth() + kept_bar_width()));
  }
  return hint;
}

}  // namespace korvane::shared
