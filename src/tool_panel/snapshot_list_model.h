#pragma once

// The list model of a panel's rows over one reading: the snapshot, shared with the panel,
// and which of its items show in what order; nothing per row but what the snapshot holds.
//
//   class SocketListModel : public tool_panel::SnapshotListModel<SocketSnapshot> { ... };
//   model->set_rows(snapshot, visible_rows(*snapshot, filter));
//   const SocketRecord* r = model->item_at(row, &SocketSnapshot::sockets);

#include <QAbstractListModel>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace korvane::tool_panel {

template <class Snapshot, class Row = std::size_t>
class SnapshotListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  // A full reset: every row is measured again.
  void set_rows(std::shared_ptr<const Snapshot> snapshot, std::vector<Row> rows) {
    beginResetModel();
    snapshot_ = std::move(snapshot);
    rows_ = std::move(rows);
    endResetModel();
  }
  const Snapshot* snapshot() const { return snapshot_.get(); }
  // None outside the rows.
  const Row* row_at(int row) const {
    if (row < 0 || std::size_t(row) >= rows_.size()) return nullptr;
    return &rows_[std::size_t(row)];
  }
  // The snapshot's item of `items` that the row indexes; none outside the rows or without
  // a snapshot.
  template <class Item>
  const Item* item_at(int row, std::vector<Item> Snapshot::*items) const {
    const Row* index = row_at(row);
    if (!index || !snapshot_) return nullptr;
    return &((*snapshot_).*items)[*index];
  }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }

 private:
  std::shared_ptr<const Snapshot> snapshot_;
  std::vector<Row> rows_;
};

}  // namespace korvane::tool_panel
