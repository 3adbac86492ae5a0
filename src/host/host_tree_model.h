#pragma once

// The hosts tree's rows as a model: one flat list (the rows of host_rows.h) that the tree
// indents by depth, with the drag value of a row and the drop of one row on another.

#include <QMimeData>
#include <functional>
#include <optional>
#include <vector>

#include "app/actions/payloads.h"
#include "host/host_rows.h"
#include "shared/item_views.h"

namespace korvane::host {

// The row kinds of the drag value.
inline constexpr std::uint32_t kGroupRowKind = 0;
inline constexpr std::uint32_t kHostRowKind = 1;
inline constexpr char kHostRowMime[] = "application/x-korvane-host-row";

class HostRowsModel : public shared::RowsModel {
 public:
  enum Role { DepthRole = Qt::UserRole + 1, GroupRole, ExpandedRole, DetailRole };

  explicit HostRowsModel(QObject* parent = nullptr);
  void set_rows(const std::vector<HostRow>* rows, std::optional<hosts::Id> active_host);
  // Hidden details leave the address to the tooltip.
  void set_details_shown(bool shown);
  bool details_shown() const { return details_shown_; }

  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  // Never changes the rows itself: the move goes to `on_move`, and the rows follow the store.
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

  // Where a drop lands: on a row (`on_row`), or between rows before `row` (the row count:
  // after the last). None when the drop changes nothing.
  std::optional<app::MoveNode> drop_of(app::DraggedRow dragged, int row, std::optional<int> on_row) const;

  std::function<void(const app::MoveNode&)> on_move;

 private:
  const std::vector<HostRow>* rows_ = nullptr;
  std::optional<hosts::Id> active_;
  bool details_shown_ = false;
};

app::DraggedRow dragged_row_of(hosts::HostNode node);

}  // namespace korvane::host
