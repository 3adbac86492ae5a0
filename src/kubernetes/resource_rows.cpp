/*
 * Serves the resource list's rows to a Qt view, paints them and answers their tooltips. The model
 * keeps the shared rows and a list of positions into them, and the delegate fetches the row behind
 * an index through row_at. Painting and tooltips take their rectangles from the same helpers, so a
 * text and its tooltip cannot drift apart. The delegate casts index.model() straight to
 * ResourceListModel, so no proxy model may stand between it and the view.
 */
#include "kubernetes/resource_rows.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "i18n/i18n.h"
#include "kubernetes/commands.h"
#include "shared/icon.h"
#include "shared/kit_style.h"

namespace korvane::kubernetes {
namespace {

// A cluster-scoped row has no namespace and shows its summary alone, without a leading dot.
QString second_line(const ResourceRow& row) {
  return row.namespace_.empty() ? QString::fromUtf8(row.summary)
                                : QString::fromUtf8(row.namespace_ + " · " + row.summary);
}

QString status_text(const ResourceRow& row) {
  return row.status ? QString::fromUtf8(row.status->text) : QStringLiteral("\u2014");
}

// The font comes in by value, so the style option's own font stays as it was.
QFont sized(QFont font, double rem, int weight = QFont::Normal) {
  font.setPixelSize(shared::kit_style().px(rem));
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

// The row's box inside its cell, both buttons in it.
QRect row_box(const QRect& cell) {
  // Adjacent rows end up a quarter rem apart, an eighth from each of them.
  const auto& s = shared::kit_style();
  return cell.adjusted(s.px(0.5), s.px(0.125), -s.px(0.5), -s.px(0.125));
}

// Where the main button's texts stand in a row drawn in `cell`.
struct RowCells {
  QRect box;  // the main button
  QRect name;
  QRect status;
  QRect summary;
};

// The main button is the row's box less the menu button and a quarter rem of gap. With 16 pixels
// to the rem, a cell 56 high gives a box of 52 and an inner height of 36, so two lines of 18.
RowCells row_cells(const QRect& cell) {
  const auto& s = shared::kit_style();
  const QRect more = more_button_rect(cell);
  RowCells out;
  out.box = row_box(cell).adjusted(0, 0, -(more.width() + s.px(0.25)), 0);
  const QRect inner = out.box.adjusted(s.px(0.75), s.px(0.5), -s.px(0.75), -s.px(0.5));
  const int status_width = s.px(5);
  const int line = inner.height() / 2;
  out.name = QRect(inner.left(), inner.top(), inner.width() - status_width - s.px(0.5), line);
  out.status = QRect(inner.right() - status_width, inner.top(), status_width, line);
  // Takes the height that is left and not a second half, so an odd pixel from the division is not
  // lost.
  out.summary = QRect(inner.left(), inner.top() + line, inner.width(), inner.height() - line);
  return out;
}

}  // namespace

// The cell must be the one the row is painted in. The padding, the gap between the buttons and the
// outer margin belong to none of the rectangles and fall through to the last text.
QString row_tooltip_at(const ResourceRow& row, const QRect& cell, const QPoint& at) {
  if (more_button_rect(cell).contains(at)) return i18n::localize("k8s.resource_actions");
  const RowCells cells = row_cells(cell);
  if (cells.name.contains(at)) return QString::fromUtf8(row.name);
  if (cells.status.contains(at)) return status_text(row);
  if (cells.summary.contains(at)) return second_line(row);
  return i18n::localize("k8s.open_details");
}

// Works from row_box and not from row_cells, which itself calls this function.
QRect more_button_rect(const QRect& row) {
  const auto& s = shared::kit_style();
  const QRect box = row_box(row);
  const int side = s.px(2);
  // QRect::right() is left + width - 1, hence the + 1: a box from 0 with width 100 and a side of
  // 32 gives a left edge of 68, and the button covers 68 to 99, flush with the box.
  return {box.right() - side + 1, box.center().y() - side / 2, side, side};
}

// The container stays empty, as a list row stands for a whole resource. Selection and button ids
// are both built on this id.
std::string row_id_of(const ResourceRow& row) {
  return k8s_resource_row_id(ResourceRef{row.name, row.namespace_, row.kind, std::nullopt});
}

// The cases are bare numbers, so reordering the tone values would change the colours without an
// error from the compiler. The views point at literals and stay valid.
std::string_view tone_role(const std::optional<RowStatus>& status) {
  if (!status) return "muted.foreground";
  switch (status->tone) {
    case 0: return "success.background";
    case 1: return "warning.background";
    case 2: return "danger.background";
    default: return "muted.foreground";
  }
}

// Both lists change inside one reset because visible holds indices into rows; a view that read
// between them could pair old positions with new rows. The caller must pass rows that are not null
// and indices that lie within them, as row_at checks the position only.
void ResourceListModel::set_rows(SharedRows rows, std::vector<int> visible, std::optional<std::string> selected_id) {
  beginResetModel();
  rows_ = std::move(rows);
  visible_ = std::move(visible);
  selected_ = std::move(selected_id);
  endResetModel();
}

// With visible {4, 7}, position 1 gives row 7 and position 2 gives null. Don't keep the pointer
// past the next set_rows, which may release the rows.
const ResourceRow* ResourceListModel::row_at(int position) const {
  if (position < 0 || position >= int(visible_.size())) return nullptr;
  return &(*rows_)[static_cast<std::size_t>(visible_[static_cast<std::size_t>(position)])];
}

int ResourceListModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: an item, as a valid parent, has no children.
  return parent.isValid() ? 0 : int(visible_.size());
}

QVariant ResourceListModel::data(const QModelIndex& index, int role) const {
  const ResourceRow* row = row_at(index.row());
  // An invalid index has row -1 and ends here.
  if (!row) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      // The label: namespace/name · summary, a cluster-scoped row starting with "/".
      return QString::fromUtf8(row->namespace_ + "/" + row->name + " · " + row->summary) + " · " + status_text(*row);
    case RowIdRole: return QString::fromUtf8(row_id_of(*row));
    // Compares ids and not positions, so the selection stays with its resource when the rows are
    // filtered or reordered.
    case SelectedRole: return selected_ && *selected_ == row_id_of(*row);
    case ButtonIdsRole: {
      const QString id = QString::fromUtf8(row_id_of(*row));
      return QStringList{id + ":open", id + ":more"};
    }
    default: return {};
  }
}

QSize ResourceRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width(), shared::kit_style().px(3.5)};
}

// State_MouseOver covers the whole row, so the pointer's position is read during painting to tell
// which of the two buttons it is over.
void ResourceRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = static_cast<const ResourceListModel*>(index.model());
  const ResourceRow* row = model->row_at(index.row());
  // Leaves before save(), so that save and restore stay paired.
  if (!row) return;
  const auto& s = shared::kit_style();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect more = more_button_rect(option.rect);
  const RowCells cells = row_cells(option.rect);
  const QRect& box = cells.box;
  const bool selected = index.data(SelectedRole).toBool();
  const bool current = option.state & QStyle::State_HasFocus;
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  // Mapped to the viewport, whose coordinates option.rect uses. Without a view the point stands
  // for no pointer.
  const QPoint pointer = view ? view->viewport()->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
  const bool row_hover = option.state & QStyle::State_MouseOver;
  const bool hover = row_hover && box.contains(pointer);
  // The highlight goes down before the icon, which would otherwise be covered.
  if (row_hover && more.contains(pointer)) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(s.color("accent.background", s.color("border")));
    painter->drawRoundedRect(QRectF(more), s.radius, s.radius);
  }
  const int icon = s.px(1);
  shared::kit_icon("icons/ellipsis.svg", "muted.foreground")
      .paint(painter, QRect(more.center().x() - icon / 2, more.center().y() - icon / 2, icon, icon));
  if (selected || hover) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(s.color("accent.background", s.color("border")));
    painter->drawRoundedRect(QRectF(box), s.radius, s.radius);
  }
  if (current) {
    painter->setPen(QPen(s.color("ring", s.color("primary.background")), 2));
    painter->setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on its path, so the ring moves in by 1 to stay within the box.
    painter->drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), s.radius, s.radius);
  }
  const QRect& name_rect = cells.name;
  const QRect& status_rect = cells.status;
  const QRect& summary_rect = cells.summary;

  painter->setFont(sized(option.font, 0.875, QFont::Medium));
  painter->setPen(s.color("foreground"));
  painter->drawText(
      name_rect, Qt::AlignLeft | Qt::AlignVCenter,
      QFontMetrics(painter->font()).elidedText(QString::fromUtf8(row->name), Qt::ElideRight, name_rect.width()));
  // The font must be set before the text is elided, as the width is measured with painter->font().
  // The summary below uses this size as well.
  painter->setFont(sized(option.font, 0.75));
  painter->setPen(s.color(tone_role(row->status), s.color("muted.foreground")));
  painter->drawText(status_rect, Qt::AlignRight | Qt::AlignVCenter,
                    QFontMetrics(painter->font()).elidedText(status_text(*row), Qt::ElideRight, status_rect.width()));
  painter->setPen(s.color("muted.foreground"));
  painter->drawText(summary_rect, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(painter->font()).elidedText(second_line(*row), Qt::ElideRight, summary_rect.width()));
  painter->restore();
}

// Handles tooltips over a real row; other events and empty places go to the base class.
bool ResourceRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  const auto* model = static_cast<const ResourceListModel*>(index.model());
  const ResourceRow* row = index.isValid() ? model->row_at(index.row()) : nullptr;
  if (event->type() != QEvent::ToolTip || !row) return QStyledItemDelegate::helpEvent(event, view, option, index);
  // The rectangle makes Qt hide the tip once the pointer leaves the row.
  QToolTip::showText(event->globalPos(), row_tooltip_at(*row, option.rect, event->pos()), view->viewport(),
                     option.rect);
  return true;
}

}  // namespace korvane::kubernetes
