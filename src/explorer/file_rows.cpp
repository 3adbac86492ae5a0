#include "explorer/file_rows.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <initializer_list>
#include <unordered_map>

#include "base/unicode.h"
#include "explorer/formats.h"

namespace korvane::explorer {

namespace {

bool shown_without_hidden(std::string_view name) {
  return name.empty() || name == ".." || name.front() != '.';
}

// Dense ranks by row under `less`: rows that compare equal share one.
template <class Less>
std::vector<std::uint32_t> ranks_of(std::size_t n, Less less) {
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
  std::sort(order.begin(), order.end(), less);
  std::vector<std::uint32_t> rank(n, 0);
  std::uint32_t r = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && less(order[i - 1], order[i])) ++r;
    rank[order[i]] = r;
  }
  return rank;
}

// Ranks by way of the distinct values, for columns where many rows share one: a row
// without a value ranks 0, below every value. `text_of` gives what is compared, byte by byte.
template <class Value, class ValueOf, class TextOf>
std::vector<std::uint32_t> ranks_of_distinct(const PackedRows& rows, ValueOf value_of, TextOf text_of) {
  std::unordered_map<Value, std::uint32_t> ids;
  std::vector<Value> distinct;
  std::vector<std::uint32_t> id(rows.size(), 0);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::optional<Value> v = value_of(i);
    if (!v) continue;
    const auto [it, added] = ids.try_emplace(*v, static_cast<std::uint32_t>(distinct.size() + 1));
    if (added) distinct.push_back(*v);
    id[i] = it->second;
  }
  std::vector<std::string> texts;
  texts.reserve(distinct.size());
  for (const auto& v : distinct) texts.push_back(text_of(v));
  const std::vector<std::uint32_t> text_rank =
      ranks_of(texts.size(), [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });
  for (auto& r : id)
    if (r != 0) r = text_rank[r - 1] + 1;
  return id;
}

// Ranks by name ignoring case, with no lower-cased copy of the names kept: ASCII names
// fold as they compare, and only the names beyond ASCII are lower-cased, for the sort alone.
std::vector<std::uint32_t> name_ranks(const PackedRows& rows) {
  // Most folders have no name beyond ASCII, so each row only gets a mark, and a lowered
  // copy is made just for the names beyond ASCII.
  std::vector<bool> is_lowered(rows.size(), false);
  std::unordered_map<std::uint32_t, std::string> lowered;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!is_ascii(rows.name(i))) {
      is_lowered[i] = true;
      lowered.emplace(static_cast<std::uint32_t>(i), base::unicode_lower(rows.name(i)));
    }
  const auto text = [&](std::uint32_t i) -> std::string_view {
    return is_lowered[i] ? std::string_view(lowered.at(i)) : rows.name(i);
  };
  return ranks_of(rows.size(), [&](std::uint32_t a, std::uint32_t b) {
    return lowered_name_less(text(a), is_lowered[a], text(b), is_lowered[b]);
  });
}

}  // namespace

SortState next_sort(const SortState& now, std::string_view clicked) {
  if (now.direction == SortDirection::None || now.key != clicked)
    return {std::string(clicked), SortDirection::Descending};
  if (now.direction == SortDirection::Descending) return {std::string(clicked), SortDirection::Ascending};
  return {std::string(clicked), SortDirection::None};
}

void FileRows::set_rows(PackedRows rows) {
  all_ = std::move(rows);
  for (auto* ranks : {&size_rank_, &modified_rank_, &owner_rank_, &rights_rank_, &type_rank_}) *ranks = {};
  rank_columns();
  refilter();
  // Index the names after the sort, so that the sort's scratch and the index are never
  // held at the same time.
  index_names();
}

void FileRows::drop_rebuildable() {
  // Assign fresh vectors, because `= {}` would empty them but keep their room.
  for (auto* ranks : {&name_rank_, &size_rank_, &modified_rank_, &owner_rank_, &rights_rank_, &type_rank_})
    *ranks = std::vector<std::uint32_t>();
  name_slots_ = std::vector<std::uint32_t>();
}

void FileRows::index_names() const {
  name_slots_.assign(std::bit_ceil(std::max<std::size_t>(16, all_.size() * 2)), 0);
  const std::size_t mask = name_slots_.size() - 1;
  for (std::size_t i = 0; i < all_.size(); ++i) {
    std::size_t at = std::hash<std::string_view>{}(all_.name(i)) & mask;
    while (name_slots_[at] != 0) at = (at + 1) & mask;
    name_slots_[at] = static_cast<std::uint32_t>(i + 1);
  }
}

bool FileRows::shows(std::string_view name) const {
  if (name_slots_.empty()) index_names();
  const std::size_t mask = name_slots_.size() - 1;
  for (std::size_t at = std::hash<std::string_view>{}(name)&mask; name_slots_[at] != 0; at = (at + 1) & mask) {
    const std::string_view row_name = all_.name(name_slots_[at] - 1);
    if (row_name == name && (show_hidden_ || shown_without_hidden(row_name))) return true;
  }
  return false;
}

std::optional<std::size_t> FileRows::find_row(std::string_view name) const {
  if (name_slots_.empty()) index_names();
  const std::size_t mask = name_slots_.size() - 1;
  for (std::size_t at = std::hash<std::string_view>{}(name)&mask; name_slots_[at] != 0; at = (at + 1) & mask)
    if (all_.name(name_slots_[at] - 1) == name) return name_slots_[at] - 1;
  return std::nullopt;
}

void FileRows::rank_columns() {
  const std::size_t n = all_.size();
  folder_like_.resize(n);
  for (std::size_t i = 0; i < n; ++i) folder_like_[i] = all_.folder_like(i);
  name_rank_ = name_ranks(all_);
}

const std::vector<std::uint32_t>& FileRows::column_ranks(std::string_view key) {
  if (key == "type") return type_ranks();
  std::vector<std::uint32_t>& ranks = key == "size"       ? size_rank_
                                      : key == "modified" ? modified_rank_
                                      : key == "owner"    ? owner_rank_
                                                          : rights_rank_;
  if (ranks.size() == all_.size()) return ranks;
  const std::size_t n = all_.size();
  if (&ranks == &size_rank_) {
    ranks = ranks_of(n, [&](std::uint32_t a, std::uint32_t b) { return all_.file_size(a) < all_.file_size(b); });
  } else if (&ranks == &modified_rank_) {
    // A row without a time ranks below every time.
    ranks = ranks_of(n, [&](std::uint32_t a, std::uint32_t b) {
      const auto x = all_.modified(a);
      const auto y = all_.modified(b);
      return y && (!x || *x < *y);
    });
  } else if (&ranks == &owner_rank_) {
    ranks = ranks_of_distinct<std::string_view>(
        all_,
        [&](std::size_t i) {
          const SharedText& owner = all_.owner(i);
          return owner ? std::optional<std::string_view>(*owner) : std::nullopt;
        },
        [](std::string_view v) { return std::string(v); });
  } else {
    ranks = ranks_of_distinct<std::uint32_t>(
        all_, [&](std::size_t i) { return all_.permissions(i); },
        [](std::uint32_t mode) { return format_permissions(mode); });
  }
  return ranks;
}

const std::vector<std::uint32_t>& FileRows::type_ranks() {
  if (type_rank_.size() == all_.size()) return type_rank_;
  std::vector<std::string> types(all_.size());
  for (std::size_t i = 0; i < all_.size(); ++i) types[i] = type_text(all_.at(i), texts_);
  std::vector<std::string> distinct = types;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  type_rank_.resize(all_.size());
  for (std::size_t i = 0; i < all_.size(); ++i)
    type_rank_[i] =
        static_cast<std::uint32_t>(std::lower_bound(distinct.begin(), distinct.end(), types[i]) - distinct.begin());
  return type_rank_;
}

bool FileRows::set_show_hidden(bool show) {
  if (show == show_hidden_) return false;
  show_hidden_ = show;
  refilter();
  return true;
}

void FileRows::set_sort(SortState sort) {
  sort_ = std::move(sort);
  resort();
}

void FileRows::set_type_texts(TypeTexts texts) {
  texts_ = std::move(texts);
  type_rank_.clear();
  if (sort_.direction != SortDirection::None && sort_.key == "type") resort();
}

FileRows FileRows::empty_like() const {
  FileRows r;
  r.show_hidden_ = show_hidden_;
  r.sort_ = sort_;
  r.texts_ = texts_;
  return r;
}

void FileRows::follow_view(const FileRows& other) {
  if (texts_ != other.texts_) set_type_texts(other.texts_);
  if (show_hidden_ != other.show_hidden_) set_show_hidden(other.show_hidden_);
  if (sort_ != other.sort_) set_sort(other.sort_);
}

std::optional<std::size_t> FileRows::visible_index(std::string_view name) const {
  for (std::size_t i = 0; i < visible_.size(); ++i)
    if (all_.name(visible_[i]) == name) return i;
  return std::nullopt;
}

std::vector<std::string_view> FileRows::visible_names() const {
  std::vector<std::string_view> out;
  out.reserve(visible_.size());
  for (auto i : visible_) out.push_back(all_.name(i));
  return out;
}

void FileRows::refilter() {
  visible_.clear();
  visible_.reserve(all_.size());
  for (std::size_t i = 0; i < all_.size(); ++i)
    if (show_hidden_ || shown_without_hidden(all_.name(i))) visible_.push_back(static_cast<std::uint32_t>(i));
  resort();
}

void FileRows::resort() {
  const bool sorted = sort_.direction != SortDirection::None;
  const std::string& key = sort_.key;
  const std::vector<std::uint32_t>* column = nullptr;
  if (sorted && (key == "size" || key == "modified" || key == "owner" || key == "rights" || key == "type"))
    column = &column_ranks(key);
  if (name_rank_.size() != all_.size()) name_rank_ = name_ranks(all_);
  const bool descending = sorted && sort_.direction == SortDirection::Descending;
  auto first = visible_.begin();
  if (first != visible_.end() && all_.is_parent(*first)) ++first;

  // Folders first in both directions, then the column, then the name, both reversed when
  // descending; rows equal in all of it keep the order they had, by their place now.
  // A rank is below the row count, so it leaves the top bit for "not with the folders".
  struct Keyed {
    std::uint32_t major;
    std::uint32_t name;
    std::uint32_t at;
    bool operator<(const Keyed& o) const {
      return major != o.major ? major < o.major : (name != o.name ? name < o.name : at < o.at);
    }
  };
  constexpr std::uint32_t kNotFolder = std::uint32_t{1} << 31;
  const auto count = static_cast<std::size_t>(visible_.end() - first);
  std::vector<Keyed> keyed(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t row = first[static_cast<std::ptrdiff_t>(i)];
    std::uint32_t by = column ? (*column)[row] : 0;
    std::uint32_t name = name_rank_[row];
    if (descending) {
      by = ~by & (kNotFolder - 1);
      name = ~name;
    }
    keyed[i] = {(folder_like_[row] ? 0u : kNotFolder) | by, name, static_cast<std::uint32_t>(i)};
  }
  std::sort(keyed.begin(), keyed.end());
  // The rows in their new order gather in the keys' own room, not in a copy of the old order.
  for (Keyed& k : keyed) k.major = first[static_cast<std::ptrdiff_t>(k.at)];
  for (std::size_t i = 0; i < count; ++i) first[static_cast<std::ptrdiff_t>(i)] = keyed[i].major;
}

}  // namespace korvane::explorer
