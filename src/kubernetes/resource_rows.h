#pragma once

// The rows of the Kubernetes resource list: a model over the panel's shared rows and the
// positions that match the search, and the delegate that paints a row without a widget
// per row: its main button "<id>:open" (name, status in its tone, the namespace and
// summary under them) and beside it the menu button "<id>:more".

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <memory>
#include <vector>

#include "kubernetes/model.h"

namespace korvane::kubernetes {

using SharedRows = std::shared_ptr<const std::vector<ResourceRow>>;

enum ResourceRowRole { RowIdRole = Qt::UserRole + 1, SelectedRole, ButtonIdsRole };

// "k8s-resource:pods:default/web-0"
std::string row_id_of(const ResourceRow& row);
// Where a row drawn in `row` has its menu button; the main button takes the rest.
QRect more_button_rect(const QRect& row);
// The theme colour role of a status tone, "muted" for none.
std::string_view tone_role(const std::optional<RowStatus>& status);
// The tooltip at `at` of a row drawn in `cell`: a cell's own text (name, status, the line
// under them), "Resource actions" on the menu button, "View details…" elsewhere on the row.
QString row_tooltip_at(const ResourceRow& row, const QRect& cell, const QPoint& at);

class ResourceListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  void set_rows(SharedRows rows, std::vector<int> visible, std::optional<std::string> selected_id);
  const ResourceRow* row_at(int position) const;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  SharedRows rows_ = std::make_shared<const std::vector<ResourceRow>>();
  std::vector<int> visible_;
  std::optional<std::string> selected_;
};

class ResourceRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
};

}  // namespace korvane::kubernetes
