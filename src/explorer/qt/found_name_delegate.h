#pragma once

// The cells of the find results. The name cell: the file's icon in the icon style of the
// settings, then its name, as the panes show them; it alone shows that its row is selected.

#include <QString>
#include <functional>
#include <optional>

#include "explorer/file_icons.h"
#include "shared/item_views.h"

namespace korvane::explorer::qt {

class FoundNameDelegate : public shared::PlainItemDelegate {
 public:
  // `key` gives a row's icon key (none: no icon), `style` the style in force as it draws.
  FoundNameDelegate(std::function<std::optional<FileIconKey>(int row)> key, std::function<FileIconStyle()> style,
                    QObject* parent = nullptr);
  // The asset path the row's icon is drawn from; empty without one.
  QString icon_path(int row) const;
  // The name cell alone takes the pointer's look, and the cursor row's name its edge.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  std::function<std::optional<FileIconKey>(int row)> key_;
  std::function<FileIconStyle()> style_;
};

// The other cells of a result (its folder, size, time): drawn as unselected, so that the
// selection reads as the names chosen, as in the panes.
class FoundDetailDelegate : public shared::PlainItemDelegate {
 public:
  using shared::PlainItemDelegate::PlainItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace korvane::explorer::qt
