/*
 * Paints one cell per call from the model's roles, keeping nothing between calls. The column's key
 * picks the branch: the name cell is built up from fill, cursor border, icon, link badge and text,
 * while other columns draw text alone. Both shorten their text to the part of the cell inside the
 * viewport. The painter is saved before its clip, font and pen change and restored at the end, so
 * the next cell starts from a clean state.
 */
#include "explorer/qt/row_delegate.h"

#include <QAbstractItemView>
#include <QPainter>
#include <algorithm>

#include "explorer/qt/file_icon.h"
#include "explorer/qt/file_listing.h"
#include "shared/icon.h"
#include "shared/kit_style.h"

namespace korvane::explorer::qt {
namespace {

// A text's room ends at the list's right edge: a list narrower than its columns scrolls
// sideways, and a text running past the edge would be cut there without its "…".
QRect inside_list(QRect text_rect, const QStyleOptionViewItem& option) {
  // Without a widget, or with one that is no item view, the cast gives null and the rectangle
  // stays as it is. Otherwise the right edge only moves left: text reaching to 400 in a viewport
  // 300 wide ends at 299.
  if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
    text_rect.setRight(std::min(text_rect.right(), view->viewport()->rect().right()));
  return text_rect;
}

}  // namespace

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const shared::KitStyle& kit = shared::kit_style();
  const auto* model = dynamic_cast<const FileListing*>(index.model());
  // Checked before the painter is touched. A proxy model in front of the listing would end up here
  // too.
  if (!model) return shared::PlainItemDelegate::paint(painter, option, index);
  const std::string& key = model->columns()[static_cast<std::size_t>(index.column())].key;
  const bool muted = index.data(FileListing::HiddenLookingRole).toBool();
  const QColor text = muted ? kit.color("muted.foreground", option.palette.color(QPalette::PlaceholderText))
                            : kit.color("foreground", option.palette.color(QPalette::Text));
  const QRect r = option.rect;
  painter->save();
  painter->setClipRect(r);
  QFont font = option.font;
  if (key == "rights" && !kit.mono_family.isEmpty()) font.setFamily(kit.mono_family);
  painter->setFont(font);
  const int pad = kit.px(kCellPaddingRem);
  if (key == "name") {
    const bool selected = index.data(FileListing::SelectedRole).toBool();
    const bool cursor = index.data(FileListing::CursorRole).toBool();
    const bool hovered = option.state & QStyle::State_MouseOver;
    // One pixel smaller at the right and bottom because drawRect's outline extends one pixel past
    // the rectangle's size, and the clip would cut it off.
    const QRect cell = r.adjusted(0, 0, -1, -1);
    // Selection wins over hover; the cursor's border is drawn on top of either.
    if (selected)
      painter->fillRect(cell, kit.color("table.active.background", option.palette.color(QPalette::Highlight)));
    else if (hovered)
      painter->fillRect(cell, kit.color("table.hover.background", option.palette.color(QPalette::AlternateBase)));
    if (cursor) {
      // Themes without a border colour of their own draw the cursor in the focus ring's.
      painter->setPen(kit.color("table.active.border", kit.color("ring", option.palette.color(QPalette::Highlight))));
      painter->drawRect(cell);
    }
    const int icon = kit.px(1);
    const QRect icon_rect(r.left() + pad, r.top() + (r.height() - icon) / 2, icon, icon);
    const QString path = index.data(FileListing::IconRole).toString();
    painter->setOpacity(muted ? 0.6 : 1.0);
    paint_file_icon(*painter, icon_rect, path, text);
    if (index.data(FileListing::LinkRole).toBool()) {
      // Five eighths of the icon but at least 6 pixels: an icon of 16 gets a badge of 10, one of 8
      // gets 6 instead of 5.
      const int badge = std::max(6, icon * 5 / 8);
      const QRect box(icon_rect.left(), icon_rect.bottom() - badge + 1, badge, badge);
      painter->fillRect(box, kit.color("background", option.palette.color(QPalette::Base)));
      shared::paint_icon(*painter, box.adjusted(1, 1, -1, -1), "icons/arrow-up-right.svg", text);
    }
    // Back to full before the text, whose muted colour already does the fading.
    painter->setOpacity(1.0);
    const QRect text_rect = inside_list(r.adjusted(pad + icon + kit.px(0.5), 0, -pad, 0), option);
    painter->setPen(text);
    const QString name =
        painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text_rect.width());
    painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
  } else {
    const QRect text_rect = inside_list(r.adjusted(pad, 0, -pad, 0), option);
    const int align = index.data(Qt::TextAlignmentRole).toInt();
    painter->setPen(text);
    const QString shown =
        painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text_rect.width());
    painter->drawText(text_rect, align | Qt::TextSingleLine, shown);
  }
  painter->restore();
}

}  // namespace korvane::explorer::qt
