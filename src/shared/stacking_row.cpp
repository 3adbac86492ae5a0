/*
 * Places items side by side while their least widths fit, and one under another when they do not.
 * Measuring and placing both go through arrange(), so the height reported for a width comes from
 * the same steps that later set the geometries; stacks() picks the form, and the width helpers
 * size the items for it. Items that report themselves empty, such as hidden widgets, are left out
 * of sizes and placement. The layout owns its layout items, while the widgets belong to their
 * parent widget.
 */
#include "shared/stacking_row.h"

#include <QRect>
#include <QSize>
#include <QWidget>
#include <QWidgetItem>
#include <algorithm>

namespace korvane::shared {

StackingRow::StackingRow(QWidget* parent, int spacing) : QLayout(parent) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(std::max(spacing, 0));
}

StackingRow::~StackingRow() {
  for (const Item& item : items_) delete item.item;
}

void StackingRow::add_widget(QWidget* widget, int stretch, Beside beside) {
  addChildWidget(widget);
  // A negative stretch counts as 0, so the factor sum in widths_beside() cannot be cancelled out
  // by a negative one.
  items_.push_back({new QWidgetItem(widget), std::max(stretch, 0), beside});
  invalidate();
}

void StackingRow::addItem(QLayoutItem* item) {
  items_.push_back({item, 0});
  invalidate();
}

QLayoutItem* StackingRow::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)].item : nullptr;
}

// Ownership of the item passes to the caller, as QLayout expects; the destructor no longer sees
// it.
QLayoutItem* StackingRow::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<std::size_t>(index)].item;
  items_.erase(items_.begin() + index);
  invalidate();
  return item;
}

// A stretch factor makes the row expand horizontally even when the widget's own size policy does
// not.
Qt::Orientations StackingRow::expandingDirections() const {
  Qt::Orientations out;
  for (const Item& item : items_) {
    out |= item.item->expandingDirections();
    if (item.stretch > 0) out |= Qt::Horizontal;
  }
  return out;
}

std::vector<StackingRow::Item> StackingRow::shown() const {
  std::vector<Item> out;
  for (const Item& item : items_)
    if (!item.item->isEmpty()) out.push_back(item);
  return out;
}

// A stretched item counts with its minimum even when marked Whole, since its width is a share of
// the row and not its preferred one.
int StackingRow::least_beside(const Item& item) {
  const int least = item.item->minimumSize().width();
  if (item.beside == Beside::Shrinks || item.stretch > 0) return least;
  return std::max(least, item.item->sizeHint().width());
}

// Takes the full width, margins included. An exact fit stays side by side: least widths of 200 and
// 100 with spacing 8 need 308, so 308 does not stack and 307 does.
bool StackingRow::stacks(int width) const {
  const std::vector<Item> items = shown();
  const QMargins m = contentsMargins();
  int least = spacing() * std::max(0, int(items.size()) - 1);
  for (const Item& item : items) least += least_beside(item);
  return least > width - m.left() - m.right();
}

// Unstretched items at their preferred widths, stretched ones sharing the rest by their
// factors, none under its least width; where that leaves too little room, the unstretched
// give theirs back down to their least widths.
std::vector<int> StackingRow::widths_beside(const std::vector<Item>& items, int width) const {
  const std::size_t n = items.size();
  std::vector<int> widths(n, 0);
  std::vector<bool> settled(n, false);
  int taken = spacing() * std::max(0, int(n) - 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (items[i].stretch > 0) continue;
    widths[i] = std::max(items[i].item->minimumSize().width(), items[i].item->sizeHint().width());
    settled[i] = true;
    taken += widths[i];
  }
  // Shares are worked out anew each time an item is held at its minimum, because that leaves less
  // for the others. With 300 to share, equal factors and minimums of 200 and 50, the first share
  // of 150 is raised to 200, and the next pass gives the second item 100. Each repeat settles one
  // more item, so the loop ends.
  for (bool again = true; again;) {
    again = false;
    int factors = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (!settled[i]) factors += items[i].stretch;
    const int left = std::max(0, width - taken);
    for (std::size_t i = 0; i < n && factors > 0; ++i) {
      if (settled[i]) continue;
      widths[i] = left * items[i].stretch / factors;
      if (const int least = items[i].item->minimumSize().width(); widths[i] < least) {
        widths[i] = least;
        settled[i] = true;
        taken += least;
        again = true;
        break;
      }
    }
  }
  // Raised minimums can push the sum past the row. With spacing 8, width 280, an input held at 200
  // and a button preferring 100 with minimum 60, the excess is 28 and the button ends at 72.
  int over = spacing() * std::max(0, int(n) - 1) - width;
  for (int w : widths) over += w;
  for (std::size_t i = 0; i < n && over > 0; ++i) {
    if (items[i].stretch > 0) continue;
    const int give = std::min(over, widths[i] - least_beside(items[i]));
    widths[i] -= give;
    over -= give;
  }
  return widths;
}

// An item that does not fill the row gets its preferred width, cut to the row but not below its
// minimum: preferring 120 with minimum 80, it gets 100 in a row of 100 and 80 in a row of 60.
int StackingRow::width_stacked(const Item& item, int width) const {
  if (item.stretch > 0 || (item.item->expandingDirections() & Qt::Horizontal)) return width;
  return std::max(item.item->minimumSize().width(), std::min(item.item->sizeHint().width(), width));
}

int StackingRow::height_at(const QLayoutItem* item, int width) {
  return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

// Lays the items out in `rect` when `apply`; the height they take either way.
int StackingRow::arrange(const QRect& rect, bool apply) const {
  const std::vector<Item> items = shown();
  if (items.empty()) return 0;
  const QRect inside = rect.marginsRemoved(contentsMargins());
  // The outer width goes in here because stacks() takes the margins off itself; the width helpers
  // get the inner one.
  if (!stacks(rect.width())) {
    const std::vector<int> widths = widths_beside(items, inside.width());
    int line = 0;
    for (std::size_t i = 0; i < items.size(); ++i) line = std::max(line, height_at(items[i].item, widths[i]));
    int x = inside.x();
    for (std::size_t i = 0; i < items.size(); ++i) {
      const int height = height_at(items[i].item, widths[i]);
      if (apply) items[i].item->setGeometry(QRect(x, inside.y() + (line - height) / 2, widths[i], height));
      x += widths[i] + spacing();
    }
    return line;
  }
  int y = inside.y();
  for (const Item& item : items) {
    const int width = width_stacked(item, inside.width());
    const int height = height_at(item.item, width);
    if (apply) item.item->setGeometry(QRect(inside.x(), y, width, height));
    y += height + spacing();
  }
  // The loop adds a gap after the last item too, so one is taken off; the early return for no
  // items keeps this from going negative.
  return y - spacing() - inside.y();
}

int StackingRow::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  return arrange(QRect(0, 0, width, 0), false) + m.top() + m.bottom();
}

// Stacked, the row needs only its widest item, so the minimum width is not the sum. The height is
// the one needed at that narrow width.
QSize StackingRow::minimumSize() const {
  const QMargins m = contentsMargins();
  int widest = 0;
  for (const Item& item : shown()) widest = std::max(widest, item.item->minimumSize().width());
  const int width = widest + m.left() + m.right();
  return {width, heightForWidth(width)};
}

// At this width each item has at least its least width, so the height is that of the side-by-side
// form.
QSize StackingRow::sizeHint() const {
  const std::vector<Item> items = shown();
  const QMargins m = contentsMargins();
  int width = spacing() * std::max(0, int(items.size()) - 1) + m.left() + m.right();
  for (const Item& item : items) width += std::max(item.item->minimumSize().width(), item.item->sizeHint().width());
  return {width, heightForWidth(width)};
}

void StackingRow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

}  // namespace korvane::shared
