#include "shared/item_views.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QHelpEvent>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"

namespace korvane::shared {

MenuTarget context_menu_target(QAbstractItemView& view, const QContextMenuEvent& event) {
  if (event.reason() == QContextMenuEvent::Keyboard) {
    const QModelIndex index = view.currentIndex();
    const QRect r = view.visualRect(index);
    return {index, view.viewport()->mapToGlobal(r.isValid() ? r.center() : QPoint())};
  }
  const QModelIndex index = view.indexAt(view.viewport()->mapFromGlobal(event.globalPos()));
  if (index.isValid()) view.setCurrentIndex(index);
  return {index, event.globalPos()};
}
namespace {

void set_up_view(QAbstractItemView* view, std::string_view element_id, const char* kind) {
  install_kit();
  ui::set_element_id(view, element_id);
  view->setProperty("kitView", QString::fromLatin1(kind));
  view->setItemDelegate(new PlainItemDelegate(view));
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->setTextElideMode(Qt::ElideRight);
  view->setMouseTracking(true);
}

void set_bare_view(QAbstractItemView* view, bool bare) {
  view->setProperty("kitBare", bare);
  repolish(view);
}

}  // namespace

bool PlainItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip || !index.isValid()) {
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }
  const QString text = index.data(Qt::ToolTipRole).toString();
  if (text.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(event->globalPos(), plain_tooltip(text), view->viewport(), option.rect);
  }
  return true;
}

void PlainItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  if (!option->widget || option->widget->property("kitRowHover").toString() == "false") return;
  const QVariant row = option->widget->property("kitHoverRow");
  if (row.isValid()) option->state.setFlag(QStyle::State_MouseOver, row.toInt() == index.row());
}

RowsModel::RowsModel(std::vector<QString> headers, int rows, Cell cell, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)), rows_(rows), cell_(std::move(cell)) {}

void RowsModel::set_rows(int rows, Cell cell) {
  beginResetModel();
  rows_ = rows;
  cell_ = std::move(cell);
  endResetModel();
}

void RowsModel::set_tooltip(Cell tooltip) {
  tooltip_ = std::move(tooltip);
}

void RowsModel::set_headers(std::vector<QString> headers) {
  headers_ = std::move(headers);
  if (!headers_.empty()) Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(headers_.size()) - 1);
}

int RowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}
int RowsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(headers_.size());
}

QVariant RowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return {};
  if (role == Qt::DisplayRole && cell_) return cell_(index.row(), index.column());
  if (role == Qt::ToolTipRole && tooltip_) return tooltip_(index.row(), index.column());
  return {};
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(headers_.size())) {
    return headers_[section];
  }
  return QAbstractTableModel::headerData(section, orientation, role);
}

TableHeader::TableHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);
}

void TableHeader::set_least_width(int section, int width) {
  least_widths_[section] = width;
  fit_titles();
}

void TableHeader::setModel(QAbstractItemModel* model) {
  if (this->model()) disconnect(this->model(), nullptr, this, nullptr);
  QHeaderView::setModel(model);
  if (!model) return;
  connect(model, &QAbstractItemModel::headerDataChanged, this, &TableHeader::fit_titles);
  connect(model, &QAbstractItemModel::modelReset, this, &TableHeader::fit_titles);
  connect(model, &QAbstractItemModel::columnsInserted, this, &TableHeader::fit_titles);
  fit_titles();
}

bool TableHeader::event(QEvent* event) {
  const bool handled = QHeaderView::event(event);
  switch (event->type()) {
    // Styling sets the font late (when the header is first shown), and a change of language
    // brings new titles.
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::Polish:
    case QEvent::LanguageChange: fit_titles(); break;
    default: break;
  }
  return handled;
}

void TableHeader::paintSection(QPainter* painter, const QRect& rect, int logical_index) const {
  painter->setFont(font());
  // A column that runs out of sight is drawn as far as it shows, so that its title, shortened
  // to that part, stands in it whatever its alignment.
  const QRect shown = rect.intersected(viewport()->rect());
  QHeaderView::paintSection(painter, shown.isEmpty() ? rect : shown, logical_index);
}

QSize TableHeader::sectionSizeFromContents(int logical_index) const {
  QSize size = QHeaderView::sectionSizeFromContents(logical_index);
  // The base measures the title in bold and adds margins the styled header does not draw:
  // the title is measured here as it is drawn, in the header's font, inside the section's
  // paddings. The styled header keeps room for a sort arrow at every title's end, whether
  // the arrow shows or not, so the title has only what is left of its section.
  QStyleOptionHeader option;
  QHeaderView::initStyleOptionForIndex(&option, logical_index);
  option.sortIndicator = QStyleOptionHeader::None;
  // Measured in a section of the base's size: the paddings and the arrow do not depend on
  // the title, yet a style may size the arrow by the section.
  option.rect = QRect(QPoint(0, 0), size);
  const int arrow = style()->subElementRect(QStyle::SE_HeaderArrow, &option, this).width();
  if (!option.icon.isNull()) return {size.width() + arrow, size.height()};
  const int paddings = size.width() - style()->subElementRect(QStyle::SE_HeaderLabel, &option, this).width();
  // One pixel more for a glyph's edge that its smoothing draws past the advance.
  const int text = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(option.text))) + 1;
  return {paddings + arrow + text, size.height()};
}

void TableHeader::fit_titles() {
  for (const auto& [section, width] : least_widths_) {
    if (section >= count()) continue;
    const int wanted = std::max(width, sectionSizeFromContents(section).width());
    if (sectionSize(section) != wanted) resizeSection(section, wanted);
  }
}

// The styled header draws a title too long for its section cut off, whatever its elide mode
// says; the title is shortened here instead, to the part of the section that shows.
void TableHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logical_index) const {
  QHeaderView::initStyleOptionForIndex(option, logical_index);
  if (textElideMode() == Qt::ElideNone) return;
  const int position = sectionViewportPosition(logical_index);
  const int shown = std::min(sectionSize(logical_index), viewport()->width() - std::max(position, 0));
  const int short_by = sectionSizeFromContents(logical_index).width() - shown;
  if (short_by <= 0) return;
  const QFontMetrics metrics(font());
  const int room = std::max(metrics.horizontalAdvance(option->text) - short_by, 0);
  option->text = metrics.elidedText(option->text, textElideMode(), room);
  if (!option->text.isEmpty()) return;
  // Too narrow for any of its title, a column still says it has one, from its start: a
  // right-aligned mark would run out of the column's left edge.
  option->text = QString(QChar(0x2026));
  option->textAlignment = (option->textAlignment & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft;
}

DataTable::DataTable(std::string_view element_id, QWidget* parent) : QTableView(parent) {
  setHorizontalHeader(new TableHeader(this));
  // The header draws a column cut by the view's edge only as far as it shows: a scroll moves
  // that drawing with the pixels, so the header is drawn anew.
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, horizontalHeader(),
          [header = horizontalHeader()] { header->viewport()->update(); });
  set_up_view(this, element_id, "table");
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  verticalHeader()->hide();
  // One fixed height for every row: the view then never measures rows.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setTextElideMode(Qt::ElideRight);
  set_row_height_rem(1.75);
}

bool DataTable::viewportEvent(QEvent* event) {
  int row = hover_row_;
  switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: row = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint()).row(); break;
    case QEvent::MouseMove: row = indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).row(); break;
    case QEvent::HoverLeave:
    case QEvent::Leave: row = -1; break;
    default: break;
  }
  // The view itself repaints the one cell under the pointer; the row is repainted whole.
  if (row != hover_row_) {
    hover_row_ = row;
    setProperty("kitHoverRow", row);
    viewport()->update();
  }
  return QTableView::viewportEvent(event);
}

void DataTable::set_row_height_rem(double rem) {
  const int height = kit_style().px(rem);
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(height);
}

void DataTable::set_row_hover(bool on) {
  setProperty("kitRowHover", on ? "true" : "false");
  style()->unpolish(this);
  style()->polish(this);
  viewport()->update();
}

void DataTable::set_column_width(int column, int width) {
  horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
  static_cast<TableHeader*>(horizontalHeader())->set_least_width(column, width);
}

void DataTable::set_header_text_size(std::string_view size) {
  set_text_size(horizontalHeader(), size);
  repolish(horizontalHeader());
}

void DataTable::on_activate(std::function<void(int)> handler) {
  connect(this, &QAbstractItemView::activated, this, [h = std::move(handler)](const QModelIndex& i) { h(i.row()); });
}

ListView::ListView(std::string_view element_id, QWidget* parent) : QListView(parent) {
  set_up_view(this, element_id, "list");
  // One pass over uniform rows is cheap; batched layout would leave End short of the end.
  setUniformItemSizes(true);
}

void ListView::set_bare(bool bare) {
  set_bare_view(this, bare);
}

void ListView::on_activate(std::function<void(int)> handler) {
  connect(this, &QAbstractItemView::activated, this, [h = std::move(handler)](const QModelIndex& i) { h(i.row()); });
}

TreeView::TreeView(std::string_view element_id, QWidget* parent) : QTreeView(parent) {
  set_up_view(this, element_id, "tree");
  setUniformRowHeights(true);
  setAnimated(false);
  setHeaderHidden(true);
  setIndentation(kit_style().px(1));
  setAllColumnsShowFocus(true);
}

void TreeView::set_bare(bool bare) {
  set_bare_view(this, bare);
}

void TreeView::on_activate(std::function<void(const QModelIndex&)> handler) {
  connect(this, &QAbstractItemView::activated, this, [h = std::move(handler)](const QModelIndex& i) { h(i); });
}

}  // namespace korvane::shared
