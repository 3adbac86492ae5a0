#pragma once

// How the Docker list reads and looks: project boxes with their containers, the
// standalone header, container rows and the image, volume and network rows, painted by
// one delegate over a flat model of the list's rows (nothing per row but its place in the
// shared inventory).

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "docker/details.h"
#include "docker/panel_items.h"
#include "tool_panel/snapshot_list_model.h"
#include "ui/keymap/action_value.h"

namespace korvane::docker {

// A kit colour role of a container's state: "success", "warning", "danger" or "muted".
std::string_view state_tone(ContainerState state);
std::string_view project_tone(std::size_t running, std::size_t total);
std::string_view command_icon(ContainerCommand command);

// ButtonNamesRole: the accessible names of the row's buttons, in the order of their ids.
enum DockerRole { ElementIdRole = Qt::UserRole + 1, ButtonIdsRole, ButtonNamesRole };

// A button of a row, and what a click on it dispatches.
struct RowButton {
  std::string id;
  std::string_view icon;
  std::string_view tone;  // "success", "danger", or empty for a ghost button
  QString tooltip;        // a disabled button's says why
  bool enabled = true;
  ui::ActionValue action;
  QRect rect;
  QString name;  // the accessible name, when it is not the tooltip
};
QString accessible_name(const RowButton& button);

class DockerListModel : public tool_panel::SnapshotListModel<DockerInventory, DockerListRow> {
 public:
  using SnapshotListModel::SnapshotListModel;
  const DockerInventory* inventory() const { return snapshot(); }
  // The containers (by id) a stop or restart is still under way for: their rows say so in
  // place of their state and offer no command until it ends.
  void set_pending(std::map<std::string, ContainerCommand> pending);
  const ContainerCommand* pending(const std::string& id) const;
  // What a click on the row's body dispatches; none for the standalone header.
  std::optional<ui::ActionValue> row_action(int row) const;
  std::vector<RowButton> buttons(int row, const QRect& rect) const;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::map<std::string, ContainerCommand> pending_;
};

class DockerRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // A painted button has no widget to carry its tooltip: the delegate shows it.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
};

}  // namespace korvane::docker
