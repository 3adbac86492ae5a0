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
  // How many names went: 1 or 0.
  std::size_t erase(std::string_view name);
  // Removes the names for which `drop` holds; how many went.
  std::size_t erase_if(const std::function<bool(std::string_view)>& drop);
  bool contains(std::string_view name) const;
  std::size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }
  void clear();
  // Room for `count` names of `bytes` in all, for a caller that adds many at once: the
  // names' text is then never moved to a larger one while the smaller is held.
  void reserve(std::size_t count, std::size_t bytes = 0);

  // The same names, in whatever order they came.
  friend bool operator==(const NameSet& a, const NameSet& b);

 private:
  // A name's place in text_; an erased one keeps a slot of the index, as a mark that the
  // search goes on past it, until the set is laid out again.
  struct Place {
    std::uint32_t at = 0;
    std::uint32_t size = 0;
    bool erased() const { return at == kErased; }
  };
  static constexpr std::uint32_t kErased = UINT32_MAX;
  std::string_view name_at(const Place& p) const { return std::string_view(text_).substr(p.at, p.size); }
  // The index slot holding `name`, or the free slot where it would go.
  std::size_t find_slot(std::string_view name) const;
  // Drops the erased names' places and text, then indexes the rest over `slots` slots.
  void rebuild(std::size_t slots);

  std::string text_;
  std::vector<Place> places_;
  // Open addressing over places_ plus one (0 is a free slot), at most half full.
  std::vector<std::uint32_t> slots_;
  std::size_t live_ = 0;
};

}  // namespace korvane::explorer
