/*
 * Converts between the pixel offsets of a scrollbar and the whole lines of a terminal. Offsets are
 * zero at the oldest line and grow negative towards the newest, and set_offset reverses that sign
 * before it counts lines.
 */
#include "terminal/qt/scroll_handle.h"

#include <cmath>
#include <limits>

namespace korvane::terminal {

// A line height below 1 is raised to 1, so set_offset never divides by zero.
TerminalScrollHandle::TerminalScrollHandle(std::function<void(int)> scroll_to_line,
                                           std::shared_ptr<const QRectF> viewport, std::uint64_t history_lines,
                                           std::uint64_t display_offset, double line_height)
    : scroll_to_line_(std::move(scroll_to_line)),
      viewport_(std::move(viewport)),
      history_lines_(history_lines),
      display_offset_(display_offset),
      line_height_(line_height < 1 ? 1 : line_height) {}

QRectF TerminalScrollHandle::viewport_bounds() const {
  return viewport_ ? *viewport_ : QRectF();
}

QPointF TerminalScrollHandle::offset() const {
  // The guard keeps the unsigned subtraction from wrapping. With 100 history lines, a display
  // offset of 30 and a line height of 20, 70 lines lie above and y is -1400.
  const std::uint64_t above = display_offset_ > history_lines_ ? 0 : history_lines_ - display_offset_;
  return QPointF(0, -double(above) * line_height_);
}

void TerminalScrollHandle::set_offset(QPointF offset) {
  // std::round takes halves away from zero.
  const double lines = std::round(-offset.y() / line_height_);
  int count = 0;
  // The bound is tested before the cast, because converting a double that int can't hold is
  // undefined. A negative count stays at 0.
  if (lines >= double(std::numeric_limits<int>::max()))
    count = std::numeric_limits<int>::max();
  else if (lines > 0)
    count = int(lines);
  if (scroll_to_line_) scroll_to_line_(count);
}

QSizeF TerminalScrollHandle::content_size() const {
  const QRectF v = viewport_bounds();
  return QSizeF(v.width(), double(history_lines_) * line_height_ + v.height());
}

}  // namespace korvane::terminal
