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
  refilter();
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
  if (sort_.direction != SortDirection::None && sort_.key == "type") resort();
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
  if (by == By::Type || by == By::Rights) {
    texts.resize(all_.size());
    for (auto it = first; it != visible_.end(); ++it) {
      const FileEntry& e = all_[*it];
      if (by == By::Type)
        texts[*it] = type_text(e, texts_);
      else if (e.permissions)
        texts[*it] = format_permissions(*e.permissions);
    }
  }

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
      case By::Type: return compare_text(texts[ia], texts[ib]);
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
    if (c == 0) c = compare_text(a.key, b.key);
    return descending ? c > 0 : c < 0;
  };
  std::stable_sort(first, visible_.end(), less);
}

}  // namespace korvane::explorer
