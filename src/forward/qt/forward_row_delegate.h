#pragma once

// How one forward row is drawn and where its parts lie: the kind's icon, the title and the
// second line, and at the right the state (a count, an icon) and the start/stop switch.
// The geometry is one function, so that drawing and the switch's hit test agree.

#include <QAbstractListModel>
#include <QRect>
#include <functional>
#include <vector>

#include "forward/rows.h"
#include "shared/item_views.h"

namespace korvane::forward {

// The rows as the list view reads them; the panel owns the rows and resets the model.
class ForwardRowsModel : public QAbstractListModel {
 public:
  enum Role { IdRole = Qt::UserRole + 1, ActiveRole, SwitchTextRole, StatusTextRole };
  ForwardRowsModel(const std::vector<ForwardRowData>* rows, QObject* parent);
  void reset(std::function<void()> change);
  const ForwardRowData* row(int index) const;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  const std::vector<ForwardRowData>* rows_;
};

QString switch_text(const ForwardStatus& status);

class ForwardRowDelegate : public shared::PlainItemDelegate {
 public:
  ForwardRowDelegate(const ForwardRowsModel* model, std::function<int()> spinner_angle, QObject* parent);
  // The switch's area inside a row drawn in `row`.
  static QRect switch_rect(const QRect& row);
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const ForwardRowsModel* model_;
  std::function<int()> spinner_angle_;
};

}  // namespace korvane::forward
