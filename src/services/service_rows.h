#pragma once

// How the services list reads and looks: the group headers and the service cards with
// their state dot, tags and command buttons, painted by one delegate over a model of the
// list's entries (nothing per row but the snapshot's unit).

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <memory>
#include <optional>
#include <vector>

#include "services/list_rows.h"
#include "tool_panel/snapshot_list_model.h"

namespace korvane::services {

// A kit colour role: "success", "warning", "danger" or "muted".
std::string_view active_state_tone(UnitActiveState state);
// "ssh.service · OpenBSD Secure Shell server · Active · Enabled"
QString row_label(const ServiceUnit& unit);
std::string_view command_icon(ServiceCommand command);

// ButtonNamesRole: the accessible names of the card's buttons, in the order of their ids.
enum ServiceRole { ElementIdRole = Qt::UserRole + 1, ButtonIdsRole, ButtonNamesRole };

class ServiceListModel : public tool_panel::SnapshotListModel<ServiceSnapshot, ListEntry> {
 public:
  using SnapshotListModel::SnapshotListModel;
  const ListEntry* entry_at(int row) const { return row_at(row); }
  // None for a header row.
  const ServiceUnit* unit_at(int row) const;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
};

// A button of a card: a command, or the details (no command).
struct RowButton {
  std::optional<ServiceCommand> command;
  QRect rect;
};
// The button's tooltip and accessible name: the command's label, or "Details and logs".
QString button_label(const RowButton& button);

class ServiceRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // A painted button has no widget to carry its tooltip: the delegate shows it.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  // Where the buttons of a card in `rect` stand, in their order.
  static std::vector<RowButton> buttons(const ServiceUnit& unit, const QRect& rect);
};

}  // namespace korvane::services
