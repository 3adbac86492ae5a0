#pragma once

// The hosts tree's rows as a model: one flat list (the shown entries of a HostTree) that the
// tree indents by depth, with the drag value of a row and the drop of one row on another.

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
  // The entries of `tree` that `shown` lists; while searching every group shows open.
  void set_rows(const HostTree* tree, const std::vector<std::uint32_t>* shown, bool searching);
  // The host drawn in bold (the tab in front's); only its old and new rows are drawn again.
  void set_active_host(std::optional<hosts::Id> host);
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
  int count() const { return shown_ ? static_cast<int>(shown_->size()) : 0; }
  const HostRow& row_at(int row) const { return tree_->entry((*shown_)[static_cast<std::size_t>(row)]); }
  int row_of_host(hosts::Id id) const;

  const HostTree* tree_ = nullptr;
  const std::vector<std::uint32_t>* shown_ = nullptr;
  bool searching_ = false;
  std::optional<hosts::Id> active_;
  bool details_shown_ = false;
};

app::DraggedRow dragged_row_of(hosts::HostNode node);

}  // namespace korvane::host
