#pragma once

// How one socket reads and looks in the connections list: the labels of its state, role
// and processes, the card's accessible name and element id, and the list model and
// painter of the cards (one fixed height, nothing per row but the snapshot's record).

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <memory>
#include <vector>

#include "netstat/model.h"
#include "tool_panel/snapshot_list_model.h"

namespace korvane::netstat {

QString protocol_filter_label(ProtocolFilter filter);
QString state_filter_label(StateFilter filter);
QString socket_state_label(SocketState state);
QString socket_role_label(SocketRole role);
// None without a process.
std::optional<QString> process_label(const SocketRecord& record);
QString card_label(const SocketRecord& record);
std::string card_element_id(const SocketRecord& record);
// A kit colour key: "success.background", "info.background", "warning.background" or
// "muted.foreground".
std::string_view socket_state_color(SocketState state);

enum SocketItemRole { ElementIdRole = Qt::UserRole + 1 };

// The snapshot's sockets at the matching positions.
class SocketListModel : public tool_panel::SnapshotListModel<SocketSnapshot> {
 public:
  using SnapshotListModel::SnapshotListModel;
  const SocketRecord* record_at(int row) const { return item_at(row, &SocketSnapshot::sockets); }
  QVariant data(const QModelIndex& index, int role) const override;
};

class SocketCardDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace korvane::netstat
