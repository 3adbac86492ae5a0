#pragma once

// The Disks section's rows: one list over a model that changes the rows in place as each
// reading comes, so that a host with hundreds of mounts costs the UI thread the rows on
// screen, never a widget per disk. At most kShownDisks rows are listed, in the host's
// order; a last row says how many more there are.

#include <QAbstractListModel>
#include <cstdint>
#include <vector>

#include "monitor/probe.h"
#include "shared/item_views.h"

namespace korvane::monitor {

inline constexpr std::size_t kShownDisks = 50;

enum DiskRole { DiskElementIdRole = Qt::UserRole + 1 };

// What a disk's row shows: p is used against used plus available space, so a file system
// with room kept for root reads fuller than used over total.
struct DiskFigures {
  float percent = 0;
  std::string_view color_key;
  QString percent_text, used_text, total_text;
};
DiskFigures disk_figures(const DiskUsage& disk);

class DiskListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  // Rows that stay are changed in place; only the rows beyond the old or new count are
  // inserted or removed.
  void set_disks(const std::vector<DiskUsage>& disks);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // The disk of a row; none for the "more" row.
  const DiskUsage* disk_at(int row) const;
  std::size_t more() const { return more_; }

 private:
  std::vector<DiskUsage> shown_;
  std::size_t more_ = 0;
};

class DiskRowDelegate : public shared::PlainItemDelegate {
 public:
  using shared::PlainItemDelegate::PlainItemDelegate;
  static int row_height();
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace korvane::monitor
