/*
 * Packs a FileEntry into a fixed-size Row and builds it back in at(). What varies in length goes
 * to side stores: names to names_, owner and group pairs to accounts_, link targets to links_, and
 * the row holds offsets or indices into them. Entry 0 of the last two is filled from the start and
 * means "none", so a lookup by a row's index needs no test for a missing value.
 */
#include "explorer/packed_rows.h"

namespace korvane::explorer {

namespace {

// A listing's names and texts stay far below 4 GiB: the rows of one would not fit in memory.
std::uint32_t narrow(std::size_t n) {
  return static_cast<std::uint32_t>(n);
}

}  // namespace

void PackedRows::reserve(std::size_t rows, std::size_t name_bytes) {
  rows_.reserve(rows);
  names_.reserve(name_bytes);
}

std::uint32_t PackedRows::accounts_id(const FileEntry& entry) {
  if (!entry.owner && !entry.group) return 0;
  // Rows that follow each other mostly name the same owner and group, so the last row's
  // pair is tried first.
  if (!rows_.empty()) {
    // The last row may hold 0, the empty pair; it cannot match here, since this entry has an owner
    // or a group.
    const std::uint32_t last = rows_.back().accounts;
    if (accounts_[last].first == entry.owner && accounts_[last].second == entry.group) return last;
  }
  // An absent text becomes nullopt, which keeps (none, "staff") and ("staff", none) apart as keys.
  const auto view = [](const SharedText& text) { return text ? std::optional<std::string_view>(*text) : std::nullopt; };
  if (const auto known = account_ids_.find({view(entry.owner), view(entry.group)}); known != account_ids_.end())
    return known->second;
  const std::uint32_t id = narrow(accounts_.size());
  accounts_.emplace_back(entry.owner, entry.group);
  // The key views the copies just kept and not the entry's texts, because the map outlives this
  // call. The first pair stored gets id 1.
  account_ids_.emplace(AccountsKey{view(accounts_.back().first), view(accounts_.back().second)}, id);
  return id;
}

void PackedRows::push_back(const FileEntry& entry) {
  Row row;
  row.size = entry.size;
  // Taken before the append, so it is where this name begins.
  row.name_at = narrow(names_.size());
  names_.append(entry.name);
  if (entry.modified) {
    row.modified = *entry.modified;
    // A time of 0 is a real value, so a bit tells whether there is one at all; permissions work
    // the same way.
    row.present |= kHasModified;
  }
  if (entry.permissions) {
    row.permissions = *entry.permissions;
    row.present |= kHasPermissions;
  }
  // Must run before the row is pushed: accounts_id takes rows_.back() for the row before this one.
  row.accounts = accounts_id(entry);
  if (entry.link_target) {
    row.link_target = narrow(links_.size());
    links_.push_back(entry.link_target);
  }
  row.kind = entry.kind;
  if (entry.link_target_kind) row.link_target_kind = static_cast<std::uint8_t>(*entry.link_target_kind);
  row.problem = entry.problem;
  rows_.push_back(row);
}

// Offsets count from the start of names_, so the rows left need no change. After ".." and "a",
// dropping the first leaves "a" at offset 2, and name_bytes() still gives 3.
void PackedRows::erase_first() {
  // The next row's name still starts where this one's ended.
  if (!rows_.empty()) rows_.erase(rows_.begin());
}

std::optional<std::uint32_t> PackedRows::modified(std::size_t i) const {
  const Row& r = rows_[i];
  return r.present & kHasModified ? std::optional(r.modified) : std::nullopt;
}

std::optional<std::uint32_t> PackedRows::permissions(std::size_t i) const {
  const Row& r = rows_[i];
  return r.present & kHasPermissions ? std::optional(r.permissions) : std::nullopt;
}

bool PackedRows::folder_like(std::size_t i) const {
  const Row& r = rows_[i];
  return r.kind == EntryKind::Folder || r.link_target_kind == static_cast<std::uint8_t>(EntryKind::Folder);
}

FileEntry PackedRows::at(std::size_t i) const {
  const Row& r = rows_[i];
  FileEntry e;
  e.name = std::string(name(i));
  e.link_target = links_[r.link_target];
  e.owner = accounts_[r.accounts].first;
  e.group = accounts_[r.accounts].second;
  e.size = r.size;
  e.modified = modified(i);
  e.permissions = permissions(i);
  e.kind = r.kind;
  if (r.link_target_kind != kNoKind) e.link_target_kind = static_cast<EntryKind>(r.link_target_kind);
  e.problem = r.problem;
  return e;
}

bool PackedRows::same_names(const PackedRows& other) const {
  if (size() != other.size()) return false;
  // Compared name by name, not as whole texts: "ab", "c" and "a", "bc" run together alike, and
  // after erase_first names_ holds bytes that belong to no row.
  for (std::size_t i = 0; i < size(); ++i)
    if (name(i) != other.name(i)) return false;
  return true;
}

}  // namespace korvane::explorer
