#pragma once

// Lists, tables and trees over Qt's model/view: rows of one fixed height and no widget
// per row, so a hundred thousand rows scroll as smoothly as ten. Up and Down move the
// current row, Home and End jump, Enter (or a double click) activates it. Texts and
// tooltips are shown as plain text.

#include <QAbstractTableModel>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

namespace korvane::shared {

// Where a list's context menu opens and on which row: from the keyboard at the current
// row's centre, from the mouse at the pointer, whose row becomes the current one.
struct MenuTarget {
  QModelIndex index;  // invalid: no row
  QPoint global;
};
MenuTarget context_menu_target(QAbstractItemView& view, const QContextMenuEvent& event);

// The delegate of every kit view: Qt's own painting, but tooltips never parsed as markup.
class PlainItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 protected:
  // In a table whose rows are its items, the pointer lights up the whole row it is over.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// A table model that asks for each cell when it is drawn: nothing is stored per row.
class RowsModel : public QAbstractTableModel {
 public:
  using Cell = std::function<QString(int row, int column)>;

  RowsModel(std::vector<QString> headers, int rows, Cell cell, QObject* parent = nullptr);
  // Replaces the rows (a reset: the view keeps no selection).
  void set_rows(int rows, Cell cell);
  // Per-row tooltips; none by default.
  void set_tooltip(Cell tooltip);
  // New column titles (a change of language); the rows stay.
  void set_headers(std::vector<QString> headers);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<QString> headers_;
  int rows_;
  Cell cell_;
  Cell tooltip_;
};

// A table's column titles, drawn in the header's own font, the one they are measured and
// cut with (the painter would otherwise take its viewport's, which styling may leave larger);
// a title short of room ends in the header's elide mark.
class TableHeader : public QHeaderView {
 public:
  explicit TableHeader(QWidget* parent = nullptr);
  // The section keeps this width, or more when its title needs more room; measured again
  // whenever the header's font, its style or the titles change.
  void set_least_width(int section, int width);
  void setModel(QAbstractItemModel* model) override;

 protected:
  bool event(QEvent* event) override;
  void paintSection(QPainter* painter, const QRect& rect, int logical_index) const override;
  QSize sectionSizeFromContents(int logical_index) const override;
  void initStyleOptionForIndex(QStyleOptionHeader* option, int logical_index) const override;

 private:
  void fit_titles();

  std::map<int, int> least_widths_;
};

class DataTable : public QTableView {
 public:
  explicit DataTable(std::string_view element_id, QWidget* parent = nullptr);
  // A column of fixed width, as wide as its title needs where the width is too narrow.
  void set_column_width(int column, int width);
  // The column titles' text size, a kit size such as "xsmall"; it holds through restyling.
  void set_header_text_size(std::string_view size);
  // Row height in rem (1.75 by default).
  void set_row_height_rem(double rem);
  // Off: the kit shades no cell under the pointer, and a column's delegate draws the look
  // itself (a file list marks only the name the pointer is on).
  void set_row_hover(bool on);
  void on_activate(std::function<void(int row)> handler);

 protected:
  bool viewportEvent(QEvent* event) override;

 private:
  int hover_row_ = -1;
};

class ListView : public QListView {
 public:
  explicit ListView(std::string_view element_id, QWidget* parent = nullptr);
  // Without its own border (inside a panel that draws one).
  void set_bare(bool bare);
  void on_activate(std::function<void(int row)> handler);
};

// Right expands, Left collapses or goes to the parent.
class TreeView : public QTreeView {
 public:
  explicit TreeView(std::string_view element_id, QWidget* parent = nullptr);
  void set_bare(bool bare);
  void on_activate(std::function<void(const QModelIndex&)> handler);
};

}  // namespace korvane::shared
