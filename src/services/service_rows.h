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

namespace korvane::services {

// A kit colour role: "success", "warning", "danger" or "muted".
std::string_view active_state_tone(UnitActiveState state);
// "ssh.service · OpenBSD Secure Shell server · Active · Enabled"
QString row_label(const ServiceUnit& unit);
std::string_view command_icon(ServiceCommand command);

enum ServiceRole { ElementIdRole = Qt::UserRole + 1, ButtonIdsRole };

class ServiceListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  void set_entries(std::shared_ptr<const ServiceSnapshot> snapshot, std::vector<ListEntry> entries);
  const ListEntry* entry_at(int row) const;
  // None for a header row.
  const ServiceUnit* unit_at(int row) const;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::shared_ptr<const ServiceSnapshot> snapshot_;
  std::vector<ListEntry> entries_;
};

// A button of a card: a command, or the details (no command).
struct RowButton {
  std::optional<ServiceCommand> command;
  QRect rect;
};

class ServiceRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Where the buttons of a card in `rect` stand, in their order.
  static std::vector<RowButton> buttons(const ServiceUnit& unit, const QRect& rect);
};

}  // namespace korvane::services
