#pragma once

// Draws a file row's cells: the name cell with its icon, the cursor's border and the
// selected fill, the rights in the monospace font, hidden-looking rows muted. Every
// look comes from the model's roles and the kit's colours at paint time.

#include "shared/item_views.h"

namespace korvane::explorer::qt {

// The room a cell keeps at each side of what it draws, in rem.
inline constexpr double kCellPaddingRem = 0.375;

class RowDelegate : public shared::PlainItemDelegate {
 public:
  using shared::PlainItemDelegate::PlainItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace korvane::explorer::qt
