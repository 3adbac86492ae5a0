#pragma once

// How one process reads and looks in the panel's list: the state's name and colour, the
// figures of a card, the card's accessible name, and the list model and painter of the
// cards (one fixed height, nothing per row but the snapshot's entry).

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <memory>
#include <vector>

#include "processes/model.h"
#include "tool_panel/snapshot_list_model.h"

namespace korvane::processes {

QString process_state_label(ProcessState state);
// A kit colour role: "success", "warning", "danger" or "muted".
std::string_view process_state_tone(ProcessState state);

// "12.00 MB · 3.4%"
QString memory_figure(const ProcessEntry& entry);
// "2.0%", or "—" without a figure.
QString cpu_figure(const ProcessEntry& entry);
QString card_label(const ProcessEntry& entry);

enum ProcessRole { PidRole = Qt::UserRole + 1 };

// The snapshot's entries in the order of `rows`.
class ProcessListModel : public tool_panel::SnapshotListModel<ProcessSnapshot> {
 public:
  using SnapshotListModel::SnapshotListModel;
  const ProcessEntry* entry_at(int row) const { return item_at(row, &ProcessSnapshot::entries); }
  QVariant data(const QModelIndex& index, int role) const override;
};

class ProcessCardDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace korvane::processes
