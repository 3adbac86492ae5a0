// Left and right margins: setting them, and the column inserts and deletes that work inside them.
#include <algorithm>

#include "vt/terminal.h"

namespace korvane::vt {

// Keeps left_margin_ and right_margin_ as a zero-based, inclusive column range, and shifts cells
// within it on the lines of the scroll region. Setting the range sends the cursor home, while
// column edits do nothing unless the cursor is inside both ranges.
void Terminal::set_lr_margins(int left, int right) {
  // 1-based; 0 means the default.
  const int cols = columns();
  const int l = left == 0 ? 1 : left;
  const int r = right == 0 ? cols : std::min(right, cols);
  // At least two columns are needed: on 80 columns, left 80 with the default right is refused and
  // the old margins stay.
  if (l >= r) return;
  left_margin_ = l - 1;
  right_margin_ = r - 1;
  move_to_origin_relative(0, 0);
}

void Terminal::reset_lr_margins() {
  left_margin_ = 0;
  right_margin_ = columns() - 1;
}

void Terminal::insert_columns(int n) {
  CursorState& c = cur();
  if (c.point.line < scroll_top_ || c.point.line > scroll_bottom_ || !column_in_margins(c.point.column)) return;
  for (int l = scroll_top_; l <= scroll_bottom_; ++l) insert_cells(row_mut(l), c.point.column, right_margin_, n);
  c.pending_wrap = false;
  if (selection_) selection_.reset();
}

void Terminal::delete_columns(int n) {
  CursorState& c = cur();
  if (c.point.line < scroll_top_ || c.point.line > scroll_bottom_ || !column_in_margins(c.point.column)) return;
  for (int l = scroll_top_; l <= scroll_bottom_; ++l) delete_cells(row_mut(l), c.point.column, right_margin_, n);
  c.pending_wrap = false;
  if (selection_) selection_.reset();
}

}  // namespace korvane::vt
