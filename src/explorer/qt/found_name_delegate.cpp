#include "explorer/qt/found_name_delegate.h"

#include <QAbstractItemView>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QWidget>
#include <utility>

#include "explorer/qt/file_icon.h"
#include "shared/kit_style.h"

namespace korvane::explorer::qt {

FoundNameDelegate::FoundNameDelegate(std::function<std::optional<FileIconKey>(int row)> key,
                                     std::function<FileIconStyle()> style, QObject* parent)
    : shared::PlainItemDelegate(parent), key_(std::move(key)), style_(std::move(style)) {}

QString FoundNameDelegate::icon_path(int row) const {
  const auto key = key_ ? key_(row) : std::nullopt;
  if (!key) return {};
  return file_icon_path(*key, style_ ? style_() : FileIconStyle::Color);
}

void FoundNameDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const shared::KitStyle& kit = shared::kit_style();
  // The table shades no cell itself: only the name the pointer is on.
  if ((option.state & QStyle::State_MouseOver) && !(option.state & QStyle::State_Selected))
    painter->fillRect(option.rect, kit.color("table.hover.background", option.palette.color(QPalette::AlternateBase)));
  shared::PlainItemDelegate::paint(painter, option, index);
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  if (!view || !view->currentIndex().isValid() || view->currentIndex().row() != index.row()) return;
  painter->save();
  // Themes without a border colour of their own draw the cursor in the focus ring's.
  painter->setPen(kit.color("table.active.border", kit.color("ring", option.palette.color(QPalette::Highlight))));
  painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
  painter->restore();
}

void FoundNameDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  shared::PlainItemDelegate::initStyleOption(option, index);
  const QString path = icon_path(index.row());
  if (path.isEmpty()) return;
  const shared::KitStyle& kit = shared::kit_style();
  const int side = kit.px(1);
  // Drawn for the screen the table is on, so that a picture stays sharp at any scale.
  const qreal scale = option->widget ? option->widget->devicePixelRatioF() : 1.0;
  QPixmap picture(QSize(side, side) * scale);
  picture.setDevicePixelRatio(scale);
  picture.fill(Qt::transparent);
  {
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    paint_file_icon(painter, QRect(0, 0, side, side), path,
                    kit.color("foreground", option->palette.color(QPalette::Text)));
  }
  option->features |= QStyleOptionViewItem::HasDecoration;
  // The same picture when selected: Qt would tint a selected one otherwise.
  QIcon icon;
  for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Selected}) icon.addPixmap(picture, mode);
  option->icon = icon;
  option->decorationSize = QSize(side, side);
}

void FoundDetailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The table has already laid its selected row's colour under the cell: the list's own
  // colour goes back over it.
  if (option.state & QStyle::State_Selected)
    painter->fillRect(option.rect, shared::kit_style().color("list.background"));
  shared::PlainItemDelegate::paint(painter, option, index);
}

void FoundDetailDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  shared::PlainItemDelegate::initStyleOption(option, index);
  option->state &= ~QStyle::State_Selected;
}

}  // namespace korvane::explorer::qt
