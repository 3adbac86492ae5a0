#pragma once

// The rows of the history list: a card per command (the command on one line in the
// monospace font, its age and run count under it, a play mark at the right that runs it),
// one fixed height, nothing per row but the snapshot's entry.

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <memory>
#include <vector>

#include "history/model.h"
#include "tool_panel/snapshot_list_model.h"

namespace korvane::history {

enum HistoryRole {
  CommandRole = Qt::UserRole + 1,  // the command as stored
  ElementIdRole,                   // "history-entry:" and the command
};

// The row's accessible name: the shown command and its meta line.
QString entry_label(const HistoryEntry& entry, std::int64_t now);

class HistoryListModel : public tool_panel::SnapshotListModel<HistorySnapshot> {
 public:
  using SnapshotListModel::SnapshotListModel;
  // `now` (seconds since 1970) is what every row's age is measured against.
  void set_rows(std::shared_ptr<const HistorySnapshot> snapshot, std::vector<std::size_t> rows, std::int64_t now);
  const HistoryEntry* entry_at(int row) const { return item_at(row, &HistorySnapshot::entries); }
  std::int64_t now() const { return now_; }
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::int64_t now_ = 0;
};

class HistoryRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Where the row's run mark stands, inside `row`.
  static QRect run_mark(const QRect& row);
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
};

}  // namespace korvane::history
