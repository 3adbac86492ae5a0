#pragma once

// The rows of one folder listing as a pane holds them: a folder may have a hundred
// thousand, and a reload holds the shown ones beside the new ones. A row is 32 bytes of
// numbers whose names lie end to end in one text, in row order; each owner and group pair
// and each link target is kept once, however many rows name it. A row comes out as a
// FileEntry.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/shared_text.h"
#include "explorer/file_entry.h"

namespace korvane::explorer {

class PackedRows {
 public:
  // Room for `rows` rows whose names take `name_bytes` in all.
  void reserve(std::size_t rows, std::size_t name_bytes);
  void push_back(const FileEntry& entry);
  // Drops the first row (a root's parent row); its name's bytes stay unused.
  void erase_first();

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  std::size_t name_bytes() const { return names_.size(); }

  FileEntry at(std::size_t i) const;
  // A name ends where the next row's begins.
  std::string_view name(std::size_t i) const {
    const std::size_t end = i + 1 < rows_.size() ? rows_[i + 1].name_at : names_.size();
    return std::string_view(names_).substr(rows_[i].name_at, end - rows_[i].name_at);
  }
  std::uint64_t file_size(std::size_t i) const { return rows_[i].size; }
  std::optional<std::uint32_t> modified(std::size_t i) const;
  std::optional<std::uint32_t> permissions(std::size_t i) const;
  const SharedText& owner(std::size_t i) const { return accounts_[rows_[i].accounts].first; }
  bool folder_like(std::size_t i) const;
  bool is_parent(std::size_t i) const { return name(i) == ".."; }
  NameProblem problem(std::size_t i) const { return rows_[i].problem; }

  // Whether `other` holds rows of the same names in the same order.
  bool same_names(const PackedRows& other) const;

 private:
  // Fields laid out to leave no room unused.
  struct Row {
    std::uint64_t size = 0;
    std::uint32_t name_at = 0;  // in names_
    std::uint32_t modified = 0;
    std::uint32_t permissions = 0;
    std::uint32_t accounts = 0;     // the owner and group, in accounts_
    std::uint32_t link_target = 0;  // in links_, 0 for none
    EntryKind kind = EntryKind::File;
    std::uint8_t link_target_kind = kNoKind;
    NameProblem problem = NameProblem::None;
    std::uint8_t present = 0;  // kHasModified, kHasPermissions
  };
  static_assert(sizeof(Row) == 32);
  static constexpr std::uint8_t kNoKind = 0xFF;
  static constexpr std::uint8_t kHasModified = 1;
  static constexpr std::uint8_t kHasPermissions = 2;
  using Accounts = std::pair<SharedText, SharedText>;

  std::uint32_t accounts_id(const FileEntry& entry);

  std::vector<Row> rows_;
  std::string names_;
  // Every row's owner and group pair has an entry here; the first entry stands for no owner
  // and no group.
  std::vector<Accounts> accounts_{Accounts{}};
  // The first entry stands for no link target.
  std::vector<SharedText> links_{SharedText{}};
  // The pairs already kept, by their two texts: a listing has few. The keys view the
  // texts held in accounts_, which stay where they are.
  using AccountsKey = std::pair<std::optional<std::string_view>, std::optional<std::string_view>>;
  std::map<AccountsKey, std::uint32_t> account_ids_;
};

}  // namespace korvane::explorer
