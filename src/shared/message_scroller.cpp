/*
 * Lays out a virtual list in which a row's index ties together its stored height and, near the
 * viewport, its widget. Changes to rows drop widgets, mark them stale or set heights to -1;
 * relayout then makes, updates, measures and places what is needed and sets the scroll bar to
 * match. Scrolling by the user comes back through the bar into relayout too. stick_ decides where
 * the layout is worked out from: the last row when set, the bar's value when not. The maker has to
 * be set before rows are laid out, since a row without a widget is stored at the estimated height.
 */
#include "shared/message_scroller.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

#include "shared/button.h"
#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::shared {
namespace {

// What a row not measured yet is taken to need.
constexpr int kEstimate = 48;
// The jump button's fade in and out.
constexpr int kJumpFadeMs = 200;

}  // namespace

MessageScroller::MessageScroller(std::string_view element_id, QWidget* parent) : QAbstractScrollArea(parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(24);
  jump_ = new Button("message-scroller-jump", QString(), ButtonVariant::Secondary, this);
  jump_->set_size(ButtonSize::Small);
  jump_->set_icon("icons/arrow-down.svg");
  jump_->hide();
  jump_->on_click([this] { scroll_to_bottom(); });
  auto* fade = new QGraphicsOpacityEffect(jump_);
  fade->setOpacity(0);
  jump_->setGraphicsEffect(fade);
  jump_fade_ = new QPropertyAnimation(fade, "opacity", this);
  jump_fade_->setDuration(kJumpFadeMs);
  connect(jump_fade_, &QPropertyAnimation::finished, this, [this] {
    if (!jump_wanted_) jump_->hide();
  });
}

void MessageScroller::show_jump(bool shown) {
  if (shown == jump_wanted_) return;
  jump_wanted_ = shown;
  auto* fade = static_cast<QGraphicsOpacityEffect*>(jump_->graphicsEffect());
  jump_fade_->stop();
  // Starting at the present opacity keeps a reversed fade from jumping: one turned back at 0.4
  // goes on from 0.4.
  jump_fade_->setStartValue(fade->opacity());
  jump_fade_->setEndValue(shown ? 1.0 : 0.0);
  if (shown) jump_->show();
  jump_fade_->start();
}

void MessageScroller::set_jump_label(const QString& label) {
  jump_->set_label(label);
  jump_->adjustSize();
}

bool MessageScroller::at_bottom() const {
  const auto* bar = verticalScrollBar();
  // Two pixels of slack count as the bottom; a list that fits has a maximum of 0 and is at its
  // bottom too.
  return bar->value() >= bar->maximum() - 2;
}

void MessageScroller::scroll_to_bottom() {
  stick_ = true;
  relayout();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  relayout();
}

QWidget* MessageScroller::row(int index) const {
  const auto found = widgets_.find(index);
  return found == widgets_.end() ? nullptr : found->second.data();
}

void MessageScroller::drop(int index) {
  // Cleared even when the row has no widget, so a mark cannot pass to a widget made later.
  stale_.erase(index);
  const auto found = widgets_.find(index);
  if (found == widgets_.end()) return;
  if (QWidget* const widget = found->second.data()) {
    // Clear its name at once, so that a row made again under the same ids is the only one
    // found.
    // It stays in the tree until it goes: taken out, it would take a window's style and
    // lay its text out again on the way.
    widget->hide();
    widget->setObjectName(QString());
    for (auto* child : widget->findChildren<QObject*>()) child->setObjectName(QString());
    // Deferred, because the call may come from a signal of this very widget; the map entry goes at
    // once, so a new widget can take the index before the old one is deleted.
    widget->deleteLater();
  }
  widgets_.erase(found);
}

void MessageScroller::after_change(bool was_at_bottom) {
  if (was_at_bottom) stick_ = true;
  if (batching_) return;
  relayout();
}

void MessageScroller::batch(const std::function<void()>& changes) {
  const bool outer = !batching_;
  batching_ = true;
  changes();
  // A nested batch leaves the layout to the outermost one.
  if (!outer) return;
  batching_ = false;
  relayout();
}

QWidget* MessageScroller::current_row(int index) {
  QWidget* widget = row(index);
  // erase returns how many marks it removed, so this both tests and clears the mark; an unmarked
  // widget is returned as it is.
  if (!widget || !stale_.erase(index)) return widget;
  if (updater_ && updater_(index, widget)) return widget;
  drop(index);
  return nullptr;
}

int MessageScroller::made_and_measured(int index) {
  QWidget* widget = current_row(index);
  if (!widget && maker_) {
    widget = maker_(index, viewport());
    if (widget) widgets_[index] = widget;
  }
  auto& height = heights_[static_cast<std::size_t>(index)];
  // A row the maker gave no widget is stored at 48, no longer -1, and counts as measured from then
  // on.
  if (height < 0) height = widget ? measure(widget) : kEstimate;
  return height;
}

void MessageScroller::set_count(int count) {
  const bool bottom = stick_ || at_bottom();
  for (int i = count; i < this->count(); ++i) drop(i);
  heights_.resize(static_cast<std::size_t>(std::max(0, count)), -1);
  after_change(bottom);
}

void MessageScroller::replace(int index) {
  if (index < 0 || index >= count()) return;
  const bool bottom = stick_ || at_bottom();
  drop(index);
  heights_[static_cast<std::size_t>(index)] = -1;
  after_change(bottom);
}

void MessageScroller::update_later(int index) {
  if (index < 0 || index >= count()) return;
  const bool bottom = stick_ || at_bottom();
  // Without a widget there is nothing to update: the maker is called for the row when it comes
  // near.
  if (row(index)) stale_.insert(index);
  heights_[static_cast<std::size_t>(index)] = -1;
  after_change(bottom);
}

void MessageScroller::reset(int count) {
  while (!widgets_.empty()) drop(widgets_.begin()->first);
  heights_.assign(static_cast<std::size_t>(std::max(0, count)), -1);
  stick_ = true;
  relayout();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

std::vector<QWidget*> MessageScroller::tab_stops() const {
  std::vector<QWidget*> out;
  const auto takes_tab = [this](QWidget* w) {
    // isVisibleTo asks only about hiding below the viewport, so the answer holds even before the
    // window is shown.
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(viewport());
  };
  for (int i = 0; i < count(); ++i) {
    QWidget* widget = row(i);
    if (!widget) continue;
    if (takes_tab(widget)) out.push_back(widget);
    for (auto* child : widget->findChildren<QWidget*>())
      if (takes_tab(child)) out.push_back(child);
  }
  return out;
}

void MessageScroller::reveal(const QWidget* inside) {
  if (!inside || !viewport()->isAncestorOf(inside)) return;
  const int top = inside->mapTo(viewport(), QPoint(0, 0)).y();
  const int bottom = top + inside->height();
  auto* bar = verticalScrollBar();
  if (top < 0)
    bar->setValue(bar->value() + top);
  else if (bottom > viewport()->height())
    bar->setValue(bar->value() + std::min(top, bottom - viewport()->height()));
}

int MessageScroller::measure(QWidget* widget) const {
  const int width = viewport()->width();
  // At least 1, since a negative height would read as not measured.
  return std::max(1, widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height());
}

int MessageScroller::total_height() const {
  int total = 0;
  for (int h : heights_) total += h < 0 ? kEstimate : h;
  return total;
}

void MessageScroller::relayout() {
  if (laying_out_) return;
  laying_out_ = true;
  const int width = viewport()->width();
  const int view_height = viewport()->height();
  auto* bar = verticalScrollBar();
  // At the bottom the rows are made from the last one up until they fill the viewport;
  // those that still have widgets keep them up to a screen above it. The rows above keep
  // their guessed heights, however many came.
  int first_near = 0;
  if (stick_) {
    int filled = 0, i = count() - 1;
    // With a view of 400 and rows of 40, the first loop takes the last 10 rows and the second up
    // to 10 more, stopping at the first without a widget. Stale rows are updated here, so one
    // pushed further up is dropped with no update.
    for (; i >= 0 && filled < view_height; --i) filled += made_and_measured(i);
    for (; i >= 0 && filled < 2 * view_height && row(i); --i) filled += made_and_measured(i);
    first_near = i + 1;
  }
  // Rows within a screen of the viewport have widgets; the others go.
  for (int pass = 0; pass < 2; ++pass) {
    // Read again in each pass: the first pass replaces guesses by measured heights and resets the
    // bar's range, which can move the position the second pass places the rows at.
    const int scroll = stick_ ? std::max(0, total_height() - view_height) : bar->value();
    const int from = scroll - view_height, to = scroll + 2 * view_height;
    int top = 0;
    for (int i = 0; i < count(); ++i) {
      auto& height = heights_[static_cast<std::size_t>(i)];
      const int guess = height < 0 ? kEstimate : height;
      // Scrolled to 1000 in a view of 400, this keeps the rows touching 600 to 1800.
      const bool near = stick_ ? i >= first_near : top + guess >= from && top <= to;
      if (!near) {
        drop(i);
        top += guess;
        continue;
      }
      QWidget* widget = current_row(i);
      if (!widget && maker_) {
        widget = maker_(i, viewport());
        if (widget) widgets_[i] = widget;
      }
      if (widget) {
        if (height < 0) height = measure(widget);
        widget->setGeometry(0, top - scroll, width, height);
        widget->show();
      } else if (height < 0) {
        height = kEstimate;
      }
      top += height;
    }
    bar->setPageStep(view_height);
    bar->setRange(0, std::max(0, top - view_height));
    if (stick_) bar->setValue(bar->maximum());
  }
  laying_out_ = false;
  const bool show = !stick_ && bar->maximum() > 0;
  if (show) {
    jump_->adjustSize();
    const QRect area = viewport()->geometry();
    jump_->move(area.center().x() - jump_->width() / 2, area.bottom() - jump_->height() - 8);
    jump_->raise();
  }
  show_jump(show);
}

void MessageScroller::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Row heights are measured from the width alone, so a change of height keeps the measurements.
  if (event->oldSize().width() != event->size().width()) std::ranges::fill(heights_, -1);
  relayout();
}

void MessageScroller::scrollContentsBy(int, int) {
  // Bar changes made by relayout are not the user's: read here, they could switch stick_ in the
  // middle of a layout.
  if (laying_out_) return;
  stick_ = at_bottom();
  relayout();
}

void MessageScroller::contextMenuEvent(QContextMenuEvent* event) {
  if (!menu_) return event->ignore();
  QWidget* focused = QApplication::focusWidget();
  menu_(focused && viewport()->isAncestorOf(focused) ? focused : nullptr, event->globalPos());
}

bool MessageScroller::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ContextMenu && menu_) {
    const auto* menu = static_cast<QContextMenuEvent*>(event);
    // childAt gives the innermost widget at the point, which can be a part of a row, or null where
    // there is no row.
    menu_(viewport()->childAt(menu->pos()), menu->globalPos());
    return true;
  }
  // A row that grows or shrinks by itself (an unfolded detail) is measured again.
  if (event->type() == QEvent::LayoutRequest) relayout();
  return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace korvane::shared
