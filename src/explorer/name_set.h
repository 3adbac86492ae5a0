#pragma once

// A set of names, such as a pane's selection: a folder of many rows may have every row
// selected, so the names lie end to end in one text with an index of their places, instead
// of a node and a string of their own each (a fifth of the room of a set of strings).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::explorer {

class NameSet {
 public:
  NameSet() = default;
  NameSet(std::initializer_list<std::string_view> names);

  // True when `name` was not in the set yet.
  bool insert(std::string_view name);
  // Returns how many names were removed: 1 or 0.
  std::size_t erase(std::string_view name);
  // Removes the names for which `drop` holds and returns how many were removed.
  std::size_t erase_if(const std::function<bool(std::string_view)>& drop);
  bool contains(std::string_view name) const;
  std::size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }
  void clear();
  // Room for `count` names of `bytes` in all, for a caller that adds many at once: the
  // names' text is then never moved to a larger one while the smaller is held.
  void reserve(std::size_t count, std::size_t bytes = 0);

 private:
  friend struct NameSetWatch;  // the tests' comparison of two sets (testing/)

  // Name `i` starts in text_ at starts_[i] and ends where the next one starts. An erased
  // one keeps its slot of the index, as a mark that the search goes on past it, until the
  // set is laid out again.
  std::string_view name_at(std::size_t i) const {
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : text_.size();
    return std::string_view(text_).substr(starts_[i], end - starts_[i]);
  }
  // The index slot holding `name`, or the free slot where it would go.
  std::size_t find_slot(std::string_view name) const;
  // Drops the erased names and their text, then indexes the rest over `slots` slots.
  void rebuild(std::size_t slots);

  std::string text_;
  std::vector<std::uint32_t> starts_;
  std::vector<bool> erased_;
  // Open addressing over the names' numbers plus one (0 is a free slot), at most three
  // quarters full.
  std::vector<std::uint32_t> slots_;
  std::size_t live_ = 0;
};

}  // namespace korvane::explorer
