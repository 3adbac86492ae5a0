#pragma once

// The table model of a file pane: the pane's rows with their filter and sort, the
// columns of its side, and the pane's path and status that the pane pushes after every
// change, with its selection shared rather than copied. Row texts are made once per row on
// first use, so a draw builds nothing.

#include <QAbstractTableModel>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/actions/payloads.h"
#include "explorer/file_icons.h"
#include "explorer/file_rows.h"
#include "explorer/formats.h"
#include "explorer/pane_state.h"
#include "explorer/selection.h"

namespace korvane::explorer::qt {

struct ListingContext {
  std::string path;
  // The pane's own, which it changes in place before it pushes the context again.
  std::shared_ptr<const Selection> selection = std::make_shared<Selection>();
  ListingStatus status = ListingStatus::Reading;
  bool actions_enabled = false;
};

struct Column {
  std::string key;
  int width = 100;
};
// The widths a column can be dragged to.
inline constexpr int kMinColumnWidth = 20;
inline constexpr int kMaxColumnWidth = 1200;
// The font size, in pixels, that the layouts' widths are made for.
inline constexpr double kColumnWidthsFont = 14;

class FileListing : public QAbstractTableModel {
 public:
  // Ids of a row's parts ("file:", "name-cell:", "name:", "size:" and the name), the
  // selection looks and the name as the listing gave it.
  enum Role : int {
    RowIdRole = Qt::UserRole + 1,
    NameCellIdRole,
    NameIdRole,
    SizeIdRole,
    NameRole,
    SelectedRole,
    CursorRole,
    HiddenLookingRole,
    IconRole,  // the icon's path among the embedded assets, in the style and theme in force
    LinkRole,  // the icon carries the link badge
    ProblemRole,
  };

  explicit FileListing(bool remote, QObject* parent = nullptr);

  void set_rows(PackedRows rows);
  // Rows arranged elsewhere from this listing's FileRows::empty_like(); a filter or sort
  // chosen meanwhile is applied to them here. The rows they replace are freed at once.
  // True when the new rows have the old ones' names in the same order.
  bool take_rows(FileRows arranged);
  bool set_show_hidden(bool show);
  // The rows stay shown while a load makes the rows that replace them. Meanwhile they let
  // go of what they can make again, so that at the peak, while both listings are held,
  // that part is held only once.
  void drop_rebuildable();
  void set_context(ListingContext context);
  void set_size_format(app::FileSizeFormat format);
  FileSizeFormat size_format() const { return size_format_; }
  void set_icon_style(FileIconStyle style);
  void use_compact_columns();
  // Takes the header and type texts anew from the catalogs.
  void retitle_columns();
  void toggle_column_sort(int column);
  void sort_by_column(int column, SortDirection direction);
  void move_column(int from, int to);
  void store_column_widths(const std::vector<int>& widths);

  const FileRows& rows() const { return rows_; }
  const std::vector<Column>& columns() const { return columns_; }
  // The width a column of this layout starts at, at a 14 px font.
  int starting_width(std::string_view key) const;
  const ListingContext& context() const { return context_; }
  bool remote() const { return remote_; }
  bool compact() const { return compact_; }
  // The column the rows are sorted by, none while unsorted.
  std::optional<int> sort_column() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct RowTexts {
    QString name, size, type, modified, rights, owner, tooltip, plain_icon, light_icon, dark_icon;
    bool link = false;
  };
  const RowTexts& texts(int row) const;
  void forget_texts();

  bool remote_;
  bool compact_ = false;
  FileSizeFormat size_format_ = FileSizeFormat::Kilobytes;
  FileIconStyle icon_style_ = FileIconStyle::Color;
  std::vector<Column> columns_;
  FileRows rows_;
  ListingContext context_;
  // Texts by row of all(), of the rows shown so far: made on first use, so that a
  // folder of many rows keeps nothing for the rows never scrolled to.
  mutable std::unordered_map<std::size_t, RowTexts> texts_;
};

// A column's header text in the interface language; empty for an unknown key.
QString column_title(std::string_view key);

}  // namespace korvane::explorer::qt
