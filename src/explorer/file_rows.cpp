#include "explorer/file_rows.h"

#include <algorithm>

#include "explorer/formats.h"

namespace korvane::explorer {

namespace {

bool shown_without_hidden(const FileEntry& e) {
  return e.name.empty() || e.name == ".." || e.name.front() != '.';
}

// -1, 0 or 1 for a < b, equal, a > b; std::string compares bytes as unsigned.
int compare_text(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

template <class T>
int compare_value(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// A missing field comes first; the caller reverses for descending.
template <class T, class F>
int compare_optional(const std::optional<T>& a, const std::optional<T>& b, F&& by) {
  if (!a && !b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  return by(*a, *b);
}

struct Keyed {
  std::size_t index;
  const FileEntry* row;
  const std::string* type;  // set only for a sort by type
};

}  // namespace

SortState next_sort(const SortState& now, std::string_view clicked) {
  if (now.direction == SortDirection::None || now.key != clicked)
    return {std::string(clicked), SortDirection::Descending};
  if (now.direction == SortDirection::Descending) return {std::string(clicked), SortDirection::Ascending};
  return {std::string(clicked), SortDirection::None};
}

void FileRows::set_rows(std::vector<FileEntry> rows) {
  all_ = std::move(rows);
  type_rank_.clear();
  rank_names();
  refilter();
}

void FileRows::rank_names() {
  std::vector<std::uint32_t> order(all_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return all_[a].key < all_[b].key; });
  name_rank_.assign(all_.size(), 0);
  std::uint32_t rank = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && all_[order[i]].key != all_[order[i - 1]].key) ++rank;
    name_rank_[order[i]] = rank;
  }
}

const std::vector<std::uint32_t>& FileRows::type_ranks() {
  if (type_rank_.size() == all_.size()) return type_rank_;
  std::vector<std::string> types(all_.size());
  for (std::size_t i = 0; i < all_.size(); ++i) types[i] = type_text(all_[i], texts_);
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
    if (all_[visible_[i]].name == name) return i;
  return std::nullopt;
}

std::vector<std::string> FileRows::visible_names() const {
  std::vector<std::string> out;
  out.reserve(visible_.size());
  for (auto i : visible_) out.push_back(all_[i].name);
  return out;
}

void FileRows::refilter() {
  visible_.clear();
  visible_.reserve(all_.size());
  for (std::size_t i = 0; i < all_.size(); ++i)
    if (show_hidden_ || shown_without_hidden(all_[i])) visible_.push_back(i);
  resort();
}

void FileRows::resort() {
  enum class By : std::uint8_t { Name, Size, Modified, Owner, Rights, Type };
  const bool sorted = sort_.direction != SortDirection::None;
  const std::string& key = sort_.key;
  By by = By::Name;
  if (sorted) {
    if (key == "size")
      by = By::Size;
    else if (key == "modified")
      by = By::Modified;
    else if (key == "owner")
      by = By::Owner;
    else if (key == "rights")
      by = By::Rights;
    else if (key == "type")
      by = By::Type;
  }
  const bool descending = sorted && sort_.direction == SortDirection::Descending;
  auto first = visible_.begin();
  if (first != visible_.end() && all_[*first].is_parent()) ++first;

  // Texts that the comparison would otherwise make per pair, made once per row.
  std::vector<std::string> texts;
  if (by == By::Rights) {
    texts.resize(all_.size());
    for (auto it = first; it != visible_.end(); ++it)
      if (all_[*it].permissions) texts[*it] = format_permissions(*all_[*it].permissions);
  }
  const std::vector<std::uint32_t>* types = by == By::Type ? &type_ranks() : nullptr;

  const auto by_key = [&](std::size_t ia, std::size_t ib) -> int {
    const FileEntry& a = all_[ia];
    const FileEntry& b = all_[ib];
    switch (by) {
      case By::Size: return compare_value(a.size, b.size);
      case By::Modified: return compare_optional(a.modified, b.modified, compare_value<std::uint64_t>);
      case By::Owner:
        return compare_optional(a.owner, b.owner,
                                [](const std::string& x, const std::string& y) { return compare_text(x, y); });
      case By::Rights:
        if (!a.permissions || !b.permissions) return a.permissions ? 1 : (b.permissions ? -1 : 0);
        return compare_text(texts[ia], texts[ib]);
      case By::Type: return compare_value((*types)[ia], (*types)[ib]);
      case By::Name: return 0;
    }
    return 0;
  };
  const auto less = [&](std::size_t ia, std::size_t ib) {
    const FileEntry& a = all_[ia];
    const FileEntry& b = all_[ib];
    const bool fa = a.folder_like(), fb = b.folder_like();
    if (fa != fb) return fa;
    int c = by_key(ia, ib);
    if (c == 0) c = compare_value(name_rank_[ia], name_rank_[ib]);
    return descending ? c > 0 : c < 0;
  };
  std::stable_sort(first, visible_.end(), less);
}

}  // namespace korvane::explorer
