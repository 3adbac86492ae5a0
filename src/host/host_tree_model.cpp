/*
 * Presents the shown entries of a host tree to a Qt view as one flat list, with depth, folding and
 * detail given through roles. A drag packs a row's kind and id into mime data; a drop unpacks
 * them, works out the target place and hands the move to `on_move`. The model does not reorder its
 * own rows: they change when `set_rows` is called with a new tree and list.
 */
#include "host/host_tree_model.h"

#include <QDataStream>
#include <QIODevice>
#include <QFont>
#include <utility>

namespace korvane::host {

// The kind travels with the id, and comparisons below use both, so a group and a host with equal
// ids are not confused.
app::DraggedRow dragged_row_of(hosts::HostNode node) {
  return {node.kind == hosts::HostNodeKind::Group ? kGroupRowKind : kHostRowKind, static_cast<std::uint64_t>(node.id)};
}

namespace {

bool same_kind(const HostRow& row, app::DraggedRow dragged) {
  return dragged_row_of(row.node).kind == dragged.kind;
}

// Field order and widths must match what `mimeData` writes: a 32-bit kind, then a 64-bit id, 12
// bytes in all. Data that ends early fails the stream status, and a kind above the host kind is
// rejected too.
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

// Both pointers are kept without copying what they point to. The members are set before the base
// call, which takes its row count and labels from them.
void HostRowsModel::set_rows(const HostTree* tree, const std::vector<std::uint32_t>* shown, bool searching) {
  tree_ = tree;
  shown_ = shown;
  searching_ = searching;
  RowsModel::set_rows(count(), [this](int row, int) { return QString::fromStdString(row_at(row).label); });
}

// Gives -1 when the host has no row at present, for example because its group is collapsed or the
// search leaves it out.
int HostRowsModel::row_of_host(hosts::Id id) const {
  for (int r = 0; r < count(); ++r) {
    const HostRow& row = row_at(r);
    if (row.node.kind == hosts::HostNodeKind::Host && row.node.id == id) return r;
  }
  return -1;
}

void HostRowsModel::set_active_host(std::optional<hosts::Id> host) {
  if (host == active_) return;
  // The new value is stored before the signals go out, so a view that asks for the font in
  // response already gets the new answer. Both the old and the new host's rows are announced, if
  // they are shown.
  const std::optional<hosts::Id> old = std::exchange(active_, host);
  for (const auto& id : {old, host}) {
    const int r = id ? row_of_host(*id) : -1;
    if (r >= 0) Q_EMIT dataChanged(index(r, 0), index(r, 0), {Qt::FontRole});
  }
}

void HostRowsModel::set_details_shown(bool shown) {
  if (shown == details_shown_) return;
  details_shown_ = shown;
  // With no rows the last index would be row -1, so nothing is announced.
  if (count() > 0) Q_EMIT dataChanged(index(0, 0), index(count() - 1, 0), {DetailRole});
}

QVariant HostRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  const HostRow& row = row_at(index.row());
  switch (role) {
    case DepthRole: return row.depth;
    case GroupRole: return row.node.kind == hosts::HostNodeKind::Group;
    // While searching, groups report open whatever their stored flag says, since their matches are
    // listed beneath them.
    case ExpandedRole: return row.expanded || searching_;
    case DetailRole: return details_shown_ ? QString::fromStdString(row.detail) : QString();
    // The tooltip gives the detail even while the detail text itself is switched off.
    case Qt::ToolTipRole: return row.detail.empty() ? QVariant() : QVariant(QString::fromStdString(row.detail));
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
  // A flat list: the tree then never asks a row for children while it lays out.
  if (index.isValid()) f |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemNeverHasChildren;
  // The invalid index stands for the area outside the rows; it accepts drops too.
  return f | Qt::ItemIsDropEnabled;
}

QStringList HostRowsModel::mimeTypes() const {
  return {QString::fromLatin1(kHostRowMime)};
}

QMimeData* HostRowsModel::mimeData(const QModelIndexList& indexes) const {
  if (indexes.isEmpty()) return nullptr;
  // One row is dragged at a time: the first index decides, and the rest are ignored.
  const int r = indexes.front().row();
  if (r < 0 || r >= count()) return nullptr;
  const app::DraggedRow dragged = dragged_row_of(row_at(r).node);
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
  if (!dragged) return false;
  std::optional<int> on_row;
  if (parent.isValid()) on_row = parent.row();
  // Qt passes row -1 for a drop directly on an item or on empty space. The first case is settled
  // by `on_row`; the second becomes a drop after the last row.
  auto move = drop_of(*dragged, row < 0 ? count() : row, on_row);
  if (move && on_move) on_move(*move);
  return false;  // the rows are rebuilt from the store, not moved by the view
}

// Works out where a drop lands: on a row if `on_row` is valid, else in the gap above `row`. With
// group G at 0 and hosts A and B at 1 and 2, dragging B to gap 1 gives before A, A to gap 3 gives
// after B, and G to gap 3 gives Nowhere. An empty result means the row was dropped on itself or
// beside itself.
std::optional<app::MoveNode> HostRowsModel::drop_of(app::DraggedRow dragged, int row, std::optional<int> on_row) const {
  using app::DropPlaceKind;
  const int count = this->count();
  auto beside = [&](const HostRow& peer, DropPlaceKind kind) {
    return app::MoveNode{dragged, {kind, dragged_row_of(peer.node).kind, static_cast<std::uint64_t>(peer.node.id)}};
  };
  if (on_row && *on_row >= 0 && *on_row < count) {
    const HostRow& target = row_at(*on_row);
    if (dragged_row_of(target.node).kind == dragged.kind && static_cast<std::uint64_t>(target.node.id) == dragged.id)
      return std::nullopt;
    // A group takes in whatever is dropped on it, while a drop on a host lands after that host.
    if (target.node.kind == hosts::HostNodeKind::Group)
      return app::MoveNode{dragged, {DropPlaceKind::IntoGroup, 0, static_cast<std::uint64_t>(target.node.id)}};
    return beside(target, DropPlaceKind::AfterPeer);
  }
  auto is_dragged = [&](const HostRow& r) {
    return same_kind(r, dragged) && static_cast<std::uint64_t>(r.node.id) == dragged.id;
  };
  // The gaps just above and just below the dragged row would leave it where it is.
  if (row < count && is_dragged(row_at(row))) return std::nullopt;
  if (row > 0 && row <= count && is_dragged(row_at(row - 1))) return std::nullopt;
  // The row below the gap is tried first, then the one above. A host dropped in the gap between a
  // group and another host therefore goes before that host, not into the group.
  if (row < count && same_kind(row_at(row), dragged)) return beside(row_at(row), DropPlaceKind::BeforePeer);
  if (row > 0 && row <= count) {
    const HostRow& above = row_at(row - 1);
    if (same_kind(above, dragged)) return beside(above, DropPlaceKind::AfterPeer);
    if (above.node.kind == hosts::HostNodeKind::Group)
      return app::MoveNode{dragged, {DropPlaceKind::IntoGroup, 0, static_cast<std::uint64_t>(above.node.id)}};
  }
  // Unlike an empty result, this is still a move and reaches `on_move`.
  return app::MoveNode{dragged, {DropPlaceKind::Nowhere, 0, 0}};
}

}  // namespace korvane::host
