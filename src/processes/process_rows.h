#pragma once

// How one process reads and looks in the panel's list: the state's name and colour, the
// figures of a card, the card's accessible name, and the list model and painter of the
// cards (one fixed height, nothing per row but the snapshot's entry).

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <map>
#include <memory>
#include <string>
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

// CommandLineRole: what follows the program in the command line of a card whose name
// repeats, once read; none otherwise.
enum ProcessRole { PidRole = Qt::UserRole + 1, CommandLineRole };

// The snapshot's entries in the order of `rows`.
class ProcessListModel : public tool_panel::SnapshotListModel<ProcessSnapshot> {
 public:
  using SnapshotListModel::SnapshotListModel;
  const ProcessEntry* entry_at(int row) const { return item_at(row, &ProcessSnapshot::entries); }
  // Call it before set_rows, which draws the rows anew.
  void set_command_lines(std::map<ProcessKey, std::string> lines) { command_lines_ = std::move(lines); }
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::map<ProcessKey, std::string> command_lines_;
};

class ProcessCardDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace korvane::processes
