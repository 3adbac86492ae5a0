#pragma once

// The name cell of the find results: the file's icon in the icon style of the settings,
// then its name, as the panes show them.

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

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  std::function<std::optional<FileIconKey>(int row)> key_;
  std::function<FileIconStyle()> style_;
};

}  // namespace korvane::explorer::qt
