#pragma once

// The rows of one folder as a pane shows them: every row of the listing, the ones that
// pass the hidden-name filter, and their order. Filter and sort state survive new rows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "explorer/file_entry.h"
#include "explorer/packed_rows.h"

namespace korvane::explorer {

enum class SortDirection : std::uint8_t { None, Ascending, Descending };

// The column keys: "name", "size", "type", "modified", "rights", "owner".
struct SortState {
  std::string key = "name";
  SortDirection direction = SortDirection::None;
  bool operator==(const SortState&) const = default;
};

// What a click on a column's header asks for: descending on a new column, then
// ascending, then no sort.
SortState next_sort(const SortState& now, std::string_view clicked);

class FileRows {
 public:
  void set_rows(PackedRows rows);
  // True when the flag changed (and the rows were filtered again).
  bool set_show_hidden(bool show);
  void set_sort(SortState sort);
  // The type texts change with the interface language; a sort by type follows them.
  void set_type_texts(TypeTexts texts);
  // An empty set of rows with this one's filter, sort and type texts. Rows given to it
  // later are arranged as they would be here, on whichever thread holds it.
  FileRows empty_like() const;
  // Takes on `other`'s filter, sort and type texts, arranging the rows again only for
  // what differs.
  void follow_view(const FileRows& other);
  // Lets go of what the rows can make again (the sort ranks and the name index), for rows
  // that stay shown while the rows that replace them are made: a sort or a lookup
  // meanwhile makes them anew.
  void drop_rebuildable();

  bool show_hidden() const { return show_hidden_; }
  const SortState& sort() const { return sort_; }
  const TypeTexts& type_texts() const { return texts_; }
  const PackedRows& all() const { return all_; }
  std::size_t visible_count() const { return visible_.size(); }
  FileEntry visible(std::size_t i) const { return all_.at(visible_[i]); }
  std::string_view visible_name(std::size_t i) const { return all_.name(visible_[i]); }
  // The index in all() of visible row `i`.
  std::size_t source_index(std::size_t i) const { return visible_[i]; }
  // Whether a visible row is named `name`, without a walk over the rows.
  bool shows(std::string_view name) const;
  // The first row of all() named `name`, shown or not, without a walk over the rows.
  std::optional<std::size_t> find_row(std::string_view name) const;
  // The first visible row named `name`.
  std::optional<std::size_t> visible_index(std::string_view name) const;
  // Row keys in display order, as the selection works over them: views of the names, for
  // as long as these rows stay.
  std::vector<std::string_view> visible_names() const;
  bool hides_some() const { return visible_.size() != all_.size(); }

 private:
  void refilter();
  void resort();
  void rank_columns();
  void index_names() const;
  // The ranks of the column `key` names ("size", "modified", "owner", "rights", "type").
  const std::vector<std::uint32_t>& column_ranks(std::string_view key);
  const std::vector<std::uint32_t>& type_ranks();

  PackedRows all_;
  std::vector<std::uint32_t> visible_;  // indices into all_, in display order
  // For each row of all_: whether it sorts with the folders, and the rank of each column's
  // value among all the rows' values, so that a sort compares numbers. Equal values share a
  // rank, the name is ranked by its lower-cased form, and a missing value ranks below all
  // others. The name ranks are made with the rows; another column's ranks are made on its
  // first sort, because a folder of many rows is mostly only ever sorted by name. The type
  // texts follow the interface language.
  std::vector<bool> folder_like_;
  // The rows by name, open addressing over row numbers plus one (0 is a free slot), so
  // that a copy of the rows keeps a sound index. Empty when let go: the first lookup makes
  // it again, on the one thread that holds the rows.
  mutable std::vector<std::uint32_t> name_slots_;
  std::vector<std::uint32_t> name_rank_;
  std::vector<std::uint32_t> size_rank_;
  std::vector<std::uint32_t> modified_rank_;
  std::vector<std::uint32_t> owner_rank_;
  std::vector<std::uint32_t> rights_rank_;
  std::vector<std::uint32_t> type_rank_;
  bool show_hidden_ = false;
  SortState sort_;
  TypeTexts texts_;
};

}  // namespace korvane::explorer
