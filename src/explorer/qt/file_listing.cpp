/*
 * Serves one pane's files to a Qt table view: rows_ holds the entries with their sort and hidden
 * filter, columns_ says which fields show, and context_ brings in selection and cursor. data()
 * maps a visible row to its source index, then reads rows_ directly or takes the display texts
 * that texts() makes on first need. That cache is keyed by source index, so sorting and filtering
 * leave it valid, while new rows, another size format or another language have to clear it.
 * set_context() has to supply a selection before data() is asked for a valid cell.
 */
#include "explorer/qt/file_listing.h"

#include <QColor>
#include <QGuiApplication>

#include "base/executor.h"
#include "base/free_memory.h"
#include "explorer/formats.h"
#include "i18n/i18n.h"
#include "shared/kit_style.h"

namespace korvane::explorer::qt {

namespace {

// From this many rows on, what a listing leaves free is handed back at once.
constexpr std::size_t kLargeListing = 10000;

std::string utf8(const QString& text) {
  return text.toStdString();
}

// data(), headerData() and sorting go by these keys, and the order is only the starting one, as
// move_column() may change it. A key that data() and column_title() do not know gives empty cells
// and an empty title.
std::vector<Column> layout(bool remote, bool compact) {
  if (compact) return {{"name", 200}, {"size", 88}};
  if (remote) return {{"name", 240}, {"size", 100}, {"modified", 150}, {"rights", 96}, {"owner", 80}};
  return {{"name", 260}, {"size", 100}, {"type", 100}, {"modified", 150}};
}

bool hidden_looking(std::string_view name) {
  // A name like .git counts and the parent entry .. does not. The empty name is tested first
  // because front() needs a character.
  return !name.empty() && name.front() == '.' && name != "..";
}

TypeTexts catalog_type_texts() {
  TypeTexts t;
  t.parent = utf8(i18n::localize("explorer.kind.parent"));
  t.file = utf8(i18n::localize("explorer.kind.file"));
  t.folder = utf8(i18n::localize("explorer.kind.folder"));
  t.link = utf8(i18n::localize("explorer.kind.link"));
  // The placeholder is passed as its own value, so it is still in the text afterwards and an
  // extension can be filled in later.
  t.extension = utf8(i18n::localize("explorer.kind.extension", {{"ext", "%{ext}"}}));
  return t;
}

QString problem_text(NameProblem problem) {
  switch (problem) {
    case NameProblem::None: return {};
    case NameProblem::NotUtf8: return i18n::localize("explorer.name.not_utf8");
    case NameProblem::Slash: return i18n::localize("explorer.name.slash");
    case NameProblem::Nul: return i18n::localize("explorer.name.nul");
    case NameProblem::Empty: return i18n::localize("explorer.name.empty");
    case NameProblem::Dots: return i18n::localize("explorer.name.dots");
  }
  return {};
}

}  // namespace

QString column_title(std::string_view key) {
  if (key == "name") return i18n::localize("explorer.column.name");
  if (key == "size") return i18n::localize("explorer.column.size");
  if (key == "type") return i18n::localize("explorer.column.type");
  if (key == "modified") return i18n::localize("explorer.column.modified");
  if (key == "rights") return i18n::localize("explorer.column.rights");
  if (key == "owner") return i18n::localize("explorer.column.owner");
  return {};
}

FileListing::FileListing(bool remote, QObject* parent)
    : QAbstractTableModel(parent), remote_(remote), columns_(layout(remote, false)) {
  rows_.set_type_texts(catalog_type_texts());
}

void FileListing::set_rows(PackedRows rows) {
  beginResetModel();
  rows_.set_rows(std::move(rows));
  forget_texts();
  endResetModel();
}

bool FileListing::take_rows(FileRows arranged) {
  // follow_view(), the name comparison and the size test all need the old rows, so they come
  // before the swap. With 6000 old and 5000 new rows the sum is 11000, and the swap counts as
  // large.
  arranged.follow_view(rows_);
  const bool same_names = arranged.all().same_names(rows_.all());
  // A swap counts as large when either side is: the old rows that are freed now, or the
  // parts that the new rows were made from.
  const bool large = rows_.all().size() + arranged.all().size() >= kLargeListing;
  beginResetModel();
  std::swap(rows_, arranged);
  // Free the old packed rows at once, however many there are: they take a few blocks, not
  // one allocation per row.
  arranged = FileRows();
  forget_texts();
  endResetModel();
  // Give the memory that a large listing left free back to the system rather than keep it
  // for the next listing.
  if (large) base::Executor::shared().post([] { base::return_free_memory(); });
  return same_names;
}

void FileListing::drop_rebuildable() {
  rows_.drop_rebuildable();
  // What they held now lies free inside the allocator's heaps; hand it back to the system
  // before the new rows come.
  if (rows_.all().size() >= kLargeListing) base::Executor::shared().post([] { base::return_free_memory(); });
}

bool FileListing::set_show_hidden(bool show) {
  // A reset makes attached views drop their state, so it is done only when the setting really
  // changes.
  if (show == rows_.show_hidden()) return false;
  beginResetModel();
  rows_.set_show_hidden(show);
  endResetModel();
  return true;
}

void FileListing::set_context(ListingContext context) {
  context_ = std::move(context);
  // Selection and cursor are read afresh in data(), so announcing all cells as changed is enough
  // and texts_ can stay. With no rows there is no valid index to announce, hence the test.
  if (rowCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void FileListing::set_size_format(app::FileSizeFormat chosen) {
  const FileSizeFormat format = chosen == app::FileSizeFormat::Bytes       ? FileSizeFormat::Bytes
                                : chosen == app::FileSizeFormat::Kilobytes ? FileSizeFormat::Kilobytes
                                                                           : FileSizeFormat::Short;
  if (format == size_format_) return;
  size_format_ = format;
  // The cached size texts were written in the old format.
  texts_.clear();
  if (rowCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void FileListing::set_icon_style(FileIconStyle style) {
  if (style == icon_style_) return;
  icon_style_ = style;
  // Cached rows hold the icon paths for both styles and both themes, so texts_ needs no clearing
  // here.
  if (rowCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

void FileListing::use_compact_columns() {
  beginResetModel();
  compact_ = true;
  columns_ = layout(remote_, true);
  // The sort is cleared along with the columns, as a sort by modified or type would otherwise
  // refer to a column that is no longer there.
  rows_.set_sort({});
  endResetModel();
}

void FileListing::retitle_columns() {
  // Type names, and the problem notes inside tooltips, are stored in the language they were made
  // in, so both stores are renewed before the views are told to ask again.
  rows_.set_type_texts(catalog_type_texts());
  texts_.clear();
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
  Q_EMIT layoutChanged();
}

// Looks in a fresh layout rather than in columns_, so widths stored since then do not count: size
// gives 100, or 88 when compact. An unknown key gets the default width of Column.
int FileListing::starting_width(std::string_view key) const {
  for (const Column& c : layout(remote_, compact_))
    if (c.key == key) return c.width;
  return Column{}.width;
}

std::optional<int> FileListing::sort_column() const {
  if (rows_.sort().direction == SortDirection::None) return std::nullopt;
  // Matched by key, not by position, so the answer stays right after move_column().
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].key == rows_.sort().key) return static_cast<int>(i);
  return std::nullopt;
}

void FileListing::toggle_column_sort(int column) {
  if (column < 0 || column >= columnCount()) return sort_by_column(column, SortDirection::None);
  const SortState next = next_sort(rows_.sort(), columns_[static_cast<std::size_t>(column)].key);
  sort_by_column(column, next.direction);
}

void FileListing::sort_by_column(int column, SortDirection direction) {
  Q_EMIT layoutAboutToBeChanged();
  SortState s;
  // A column out of range and SortDirection::None both leave s as it was made, the same empty
  // state that use_compact_columns() sets. toggle_column_sort() relies on this for a column it
  // does not know.
  if (column >= 0 && column < columnCount() && direction != SortDirection::None) {
    s.key = columns_[static_cast<std::size_t>(column)].key;
    s.direction = direction;
  }
  rows_.set_sort(s);
  Q_EMIT layoutChanged();
}

void FileListing::move_column(int from, int to) {
  const int n = columnCount();
  if (from < 0 || to < 0 || from >= n || to >= n || from == to) return;
  beginResetModel();
  Column c = columns_[static_cast<std::size_t>(from)];
  // The target is the position after the removal: moving 0 to 2 in name, size, type gives size,
  // type, name.
  columns_.erase(columns_.begin() + from);
  columns_.insert(columns_.begin() + to, std::move(c));
  endResetModel();
}

// Widths are matched by position in the current column order, and surplus entries on either side
// are ignored. No signal is sent, so views do not learn of the change from here.
void FileListing::store_column_widths(const std::vector<int>& widths) {
  for (std::size_t i = 0; i < widths.size() && i < columns_.size(); ++i) columns_[i].width = widths[i];
}

int FileListing::rowCount(const QModelIndex& parent) const {
  // Table cells have no children, so a valid parent has no rows.
  return parent.isValid() ? 0 : static_cast<int>(rows_.visible_count());
}

int FileListing::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

void FileListing::forget_texts() {
  texts_.clear();
}

const FileListing::RowTexts& FileListing::texts(int row) const {
  const std::size_t source = rows_.source_index(static_cast<std::size_t>(row));
  // Only a new slot is filled in; a known row returns at once. The reference ends when texts_ is
  // cleared, so callers copy what they need straight away.
  const auto [slot, added] = texts_.try_emplace(source);
  RowTexts* const t = &slot->second;
  if (!added) return *t;
  const FileEntry e = rows_.all().at(source);
  const bool parent = e.is_parent();
  t->name = QString::fromUtf8(shown_text(e.name));
  // Folder-like entries get no size, and the parent entry no time, rights or owner. Those texts
  // stay empty, as do fields the entry does not carry.
  if (!e.folder_like()) t->size = QString::fromUtf8(format_size_detail(size_format_, e.size));
  t->type = QString::fromUtf8(type_text(e, rows_.type_texts()));
  if (!parent && e.modified) t->modified = QString::fromUtf8(format_file_time(static_cast<std::int64_t>(*e.modified)));
  if (!parent && e.permissions) t->rights = QString::fromUtf8(format_permissions(*e.permissions));
  if (!parent && e.owner) t->owner = QString::fromUtf8(shown_text(*e.owner));
  t->tooltip = t->name;
  if (e.link_target) t->tooltip += QStringLiteral(" → ") + QString::fromUtf8(shown_text(*e.link_target));
  if (e.problem != NameProblem::None) t->tooltip += QStringLiteral("\n") + problem_text(e.problem);
  const FileIconKey icon = file_icon_for_entry(e);
  t->plain_icon = QString::fromUtf8(monochrome_icon(icon.kind));
  t->light_icon = QString::fromUtf8(color_icon(icon, true));
  t->dark_icon = QString::fromUtf8(color_icon(icon, false));
  t->link = is_link(icon.kind);
  return *t;
}

QVariant FileListing::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  // Most roles want only the name, so the whole row is not made for each of them.
  const std::size_t source = rows_.source_index(static_cast<std::size_t>(index.row()));
  const std::string_view name = rows_.all().name(source);
  const std::string& key = columns_[static_cast<std::size_t>(index.column())].key;
  const auto& sel = *context_.selection;
  switch (role) {
    case Qt::DisplayRole: {
      const RowTexts& t = texts(index.row());
      if (key == "name") return t.name;
      if (key == "size") return t.size;
      if (key == "type") return t.type;
      if (key == "modified") return t.modified;
      if (key == "rights") return t.rights;
      if (key == "owner") return t.owner;
      return {};
    }
    case Qt::ToolTipRole: return key == "name" ? QVariant(texts(index.row()).tooltip) : QVariant();
    case Qt::TextAlignmentRole:
      return key == "size" ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                           : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::AccessibleTextRole:
    // Ids are built from the name, not the row, so they stay with a file when the order changes:
    // a.txt gives file:a.txt.
    case RowIdRole: return QStringLiteral("file:") + QString::fromUtf8(name);
    case NameCellIdRole: return QStringLiteral("name-cell:") + QString::fromUtf8(name);
    case NameIdRole: return QStringLiteral("name:") + QString::fromUtf8(name);
    case SizeIdRole: return QStringLiteral("size:") + QString::fromUtf8(name);
    case NameRole: return QString::fromUtf8(name);
    // Selection and cursor are matched by name as well, so they follow a file through sorting and
    // filtering.
    case SelectedRole: return sel.selected.contains(name);
    case CursorRole: return sel.cursor && *sel.cursor == name;
    case HiddenLookingRole: return hidden_looking(name);
    case IconRole: {
      const RowTexts& t = texts(index.row());
      if (icon_style_ == FileIconStyle::Monochrome) return t.plain_icon;
      return shared::kit_style().dark ? t.dark_icon : t.light_icon;
    }
    case LinkRole: return icon_style_ == FileIconStyle::Color && texts(index.row()).link;
    case ProblemRole: return static_cast<int>(rows_.all().problem(source));
    default: return {};
  }
}

QVariant FileListing::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  const std::string& key = columns_[static_cast<std::size_t>(section)].key;
  if (role == Qt::DisplayRole) return column_title(key);
  if (role == Qt::AccessibleTextRole) return QStringLiteral("column:") + QString::fromUtf8(key);
  if (role == Qt::TextAlignmentRole)
    return key == "size" ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                         : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
  return {};
}

Qt::ItemFlags FileListing::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // ItemIsSelectable is not set, as selection is kept by name in context_ and not by Qt.
  Qt::ItemFlags f = Qt::ItemIsEnabled;
  const std::size_t source = rows_.source_index(static_cast<std::size_t>(index.row()));
  const bool parent = rows_.all().is_parent(source);
  // The parent entry can be neither dragged nor dropped on, and compact mode turns dragging off.
  // An ordinary folder in the full layout gets both flags, a plain file only the drag flag.
  if (!parent && !compact_) f |= Qt::ItemIsDragEnabled;
  if (rows_.all().folder_like(source) && !parent) f |= Qt::ItemIsDropEnabled;
  return f;
}

}  // namespace korvane::explorer::qt
