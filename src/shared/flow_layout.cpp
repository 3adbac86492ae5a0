/*
 * Arranges items from left to right at their size hints and breaks to a new line when the width is
 * used up. One pass, arrange(), serves both questions: heightForWidth() runs it without moving an
 * item, setGeometry() runs it and places them, so the height promised for a width matches the
 * lines drawn. The layout owns its items as raw pointers until takeAt() hands one back.
 */
#include "shared/flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace korvane::shared {

// A negative spacing, the default -1 included, becomes 0.
FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(std::max(spacing, 0)) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  for (QLayoutItem* item : items_) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
  items_.push_back(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

// The caller owns the item returned and must delete it; the destructor no longer sees it.
QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  return item;
}

int FlowLayout::heightForWidth(int width) const {
  return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  return size;
}

QSize FlowLayout::sizeHint() const {
  int width = 0, height = 0;
  for (const QLayoutItem* item : items_) {
    width += item->sizeHint().width() + gap_;
    height = std::max(height, item->sizeHint().height());
  }
  // Each item added a gap, so the last one comes off; with no items the sum is -gap_, raised to 0.
  return {std::max(0, width - gap_), height};
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

// Each line's items are centred on the line's height.
int FlowLayout::arrange(const QRect& rect, bool apply) const {
  int x = rect.x(), y = rect.y(), line_height = 0;
  std::vector<std::pair<QLayoutItem*, QPoint>> line;
  auto finish_line = [&] {
    if (apply)
      for (auto& [item, at] : line) {
        const QSize size = item->sizeHint();
        item->setGeometry(QRect(QPoint(at.x(), at.y() + (line_height - size.height()) / 2), size));
      }
    line.clear();
  };
  for (QLayoutItem* item : items_) {
    if (item->widget() && item->widget()->isHidden()) continue;
    const QSize size = item->sizeHint();
    // QRect::right() is x + width - 1, hence the + 1: at width 100 and gap 4, two items of 48 end
    // at exactly 100 and share a line. The first item of a line never wraps, so one wider than the
    // rect still gets a line.
    if (x > rect.x() && x + size.width() > rect.right() + 1) {
      finish_line();
      x = rect.x();
      y += line_height + gap_;
      line_height = 0;
    }
    line.emplace_back(item, QPoint(x, y));
    x += size.width() + gap_;
    line_height = std::max(line_height, size.height());
  }
  // The loop places a line only when the next one starts, so the last is still waiting here.
  finish_line();
  return y + line_height - rect.y();
}

}  // namespace korvane::shared
