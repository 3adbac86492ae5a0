#pragma once

// Draws a file row's cells: the name cell with its icon, the cursor's border and the
// selected fill, the rights in the monospace font, hidden-looking rows muted. Every
// look comes from the model's roles and the kit's colours at paint time.

#include "shared/item_views.h"

namespace korvane::explorer::qt {

class RowDelegate : public shared::PlainItemDelegate {
 public:
  using shared::PlainItemDelegate::PlainItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace korvane::explorer::qt
