#include "host/host_tree_model.h"

#include <QDataStream>
#include <QIODevice>
#include <QFont>

namespace korvane::host {

app::DraggedRow dragged_row_of(hosts::HostNode node) {
  return {node.kind == hosts::HostNodeKind::Group ? kGroupRowKind : kHostRowKind, static_cast<std::uint64_t>(node.id)};
}

namespace {

bool same_kind(const HostRow& row, app::DraggedRow dragged) { return dragged_row_of(row.node).kind == dragged.kind; }

std::optional<app::DraggedRow> read_dragged(const QMimeData* data) {
  if (!data || !data->hasFormat(kHostRowMime)) return std::nullopt;
  QByteArray bytes = data->data(kHostRowMime);
  QDataStream in(&bytes, QIODevice::ReadOnly);
  quint32 kind = 0;
  quint64 id = 0;
  in >> kind >> id;
  if (in.status() != QDataStream::Ok || kind > kHostRowKind) return std::nullopt;
  return app::DraggedRow{kind, id};
}

}  // namespace

HostRowsModel::HostRowsModel(QObject* parent) : shared::RowsModel({QString()}, 0, nullptr, parent) {}

void HostRowsModel::set_rows(const std::vector<HostRow>* rows, std::optional<hosts::Id> active_host) {
  rows_ = rows;
  active_ = active_host;
  RowsModel::set_rows(static_cast<int>(rows->size()), [rows](int row, int) {
    return QString::fromStdString((*rows)[static_cast<std::size_t>(row)].label);
  });
}

void HostRowsModel::set_details_shown(bool shown) {
  if (shown == details_shown_) return;
  details_shown_ = shown;
  if (rows_ && !rows_->empty()) Q_EMIT dataChanged(index(0, 0), index(static_cast<int>(rows_->size()) - 1, 0), {DetailRole});
}

QVariant HostRowsModel::data(const QModelIndex& index, int role) const {
  if (!rows_ || !index.isValid() || index.row() >= static_cast<int>(rows_->size())) return {};
  const HostRow& row = (*rows_)[static_cast<std::size_t>(index.row())];
  switch (role) {
    case DepthRole: return row.depth;
    case GroupRole: return row.node.kind == hosts::HostNodeKind::Group;
    case ExpandedRole: return row.expanded;
    case DetailRole: return details_shown_ ? QString::fromStdString(row.detail) : QString();
    case Qt::ToolTipRole:
      return row.detail.empty() ? QVariant() : QVariant(QString::fromStdString(row.detail));
    case Qt::FontRole:
      if (row.node.kind == hosts::HostNodeKind::Host && active_ == row.node.id) {
        QFont bold;
        bold.setBold(true);
        return bold;
      }
      return {};
    default: return RowsModel::data(index, role);
  }
}

Qt::ItemFlags HostRowsModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = RowsModel::flags(index);
  if (index.isValid()) f |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  return f | Qt::ItemIsDropEnabled;
}

QStringList HostRowsModel::mimeTypes() const { return {QString::fromLatin1(kHostRowMime)}; }

QMimeData* HostRowsModel::mimeData(const QModelIndexList& indexes) const {
  if (indexes.isEmpty() || !rows_) return nullptr;
  const int r = indexes.front().row();
  if (r < 0 || r >= static_cast<int>(rows_->size())) return nullptr;
  const app::DraggedRow dragged = dragged_row_of((*rows_)[static_cast<std::size_t>(r)].node);
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << quint32(dragged.kind) << quint64(dragged.id);
  auto* data = new QMimeData;
  data->setData(kHostRowMime, bytes);
  return data;
}

bool HostRowsModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const {
  return read_dragged(data).has_value();
}

bool HostRowsModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) {
  auto dragged = read_dragged(data);
  if (!dragged || !rows_) return false;
  std::optional<int> on_row;
  if (parent.isValid()) on_row = parent.row();
  auto move = drop_of(*dragged, row < 0 ? static_cast<int>(rows_->size()) : row, on_row);
  if (move && on_move) on_move(*move);
  return false;  // the rows are rebuilt from the store, not moved by the view
}

std::optional<app::MoveNode> HostRowsModel::drop_of(app::DraggedRow dragged, int row, std::optional<int> on_row) const {
  using app::DropPlaceKind;
  const auto& rows = *rows_;
  const int count = static_cast<int>(rows.size());
  auto beside = [&](const HostRow& peer, DropPlaceKind kind) {
    return app::MoveNode{dragged, {kind, dragged_row_of(peer.node).kind, static_cast<std::uint64_t>(peer.node.id)}};
  };
  if (on_row && *on_row >= 0 && *on_row < count) {
    const HostRow& target = rows[static_cast<std::size_t>(*on_row)];
    if (dragged_row_of(target.node).kind == dragged.kind && static_cast<std::uint64_t>(target.node.id) == dragged.id) return std::nullopt;
    if (target.node.kind == hosts::HostNodeKind::Group)
      return app::MoveNode{dragged, {DropPlaceKind::IntoGroup, 0, static_cast<std::uint64_t>(target.node.id)}};
    return beside(target, DropPlaceKind::AfterPeer);
  }
  auto is_dragged = [&](const HostRow& r) {
    return same_kind(r, dragged) && static_cast<std::uint64_t>(r.node.id) == dragged.id;
  };
  if (row < count && is_dragged(rows[static_cast<std::size_t>(row)])) return std::nullopt;
  if (row > 0 && row <= count && is_dragged(rows[static_cast<std::size_t>(row - 1)])) return std::nullopt;
  if (row < count && same_kind(rows[static_cast<std::size_t>(row)], dragged))
    return beside(rows[static_cast<std::size_t>(row)], DropPlaceKind::BeforePeer);
  if (row > 0 && row <= count) {
    const HostRow& above = rows[static_cast<std::size_t>(row - 1)];
    if (same_kind(above, dragged)) return beside(above, DropPlaceKind::AfterPeer);
    if (above.node.kind == hosts::HostNodeKind::Group)
      return app::MoveNode{dragged, {DropPlaceKind::IntoGroup, 0, static_cast<std::uint64_t>(above.node.id)}};
  }
  return app::MoveNode{dragged, {DropPlaceKind::Nowhere, 0, 0}};
}

}  // namespace korvane::host
