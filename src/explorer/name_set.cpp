/*
 * Keeps the names end to end in text_ and finds them through slots_, a hash index searched slot by
 * slot from the place a name hashes to. insert appends a name and fills the free slot its search
 * ended at; erase just marks a name. rebuild is where marked names leave the text and the index,
 * and it gives the names new numbers, so a number or slot found before it must not be used after
 * it.
 */
#include "explorer/name_set.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace korvane::explorer {

namespace {

constexpr std::size_t kFewestSlots = 16;

// At most three quarters full, so that a search ends soon.
std::size_t slots_for(std::size_t names) {
  // A power of two, because searches wrap round with a mask. 12 names give (48 + 2) / 3 = 16
  // slots; 13 give 18, rounded up to 32.
  return std::bit_ceil(std::max(kFewestSlots, (names * 4 + 2) / 3));
}

bool over_full(std::size_t names, std::size_t slots) {
  return names * 4 > slots * 3;
}

std::size_t hash_of(std::string_view name) {
  return std::hash<std::string_view>{}(name);
}

}  // namespace

NameSet::NameSet(std::initializer_list<std::string_view> names) {
  reserve(names.size());
  for (std::string_view n : names) insert(n);
}

// Needs a non-empty index with at least one free slot: the free slot is what ends the search for a
// name that is not there. An erased name never matches, even when its text is the same.
std::size_t NameSet::find_slot(std::string_view name) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash_of(name) & mask;
  while (slots_[at] != 0) {
    const std::size_t i = slots_[at] - 1;
    if (!erased_[i] && name_at(i) == name) return at;
    at = (at + 1) & mask;
  }
  return at;
}

bool NameSet::contains(std::string_view name) const {
  return !slots_.empty() && slots_[find_slot(name)] != 0;
}

bool NameSet::insert(std::string_view name) {
  // Erased names still hold their slots: they count towards the index's fill.
  if (slots_.empty() || over_full(starts_.size() + 1, slots_.size())) rebuild(slots_for(live_ + 1));
  // Searched after the rebuild, which moves the slots. A name erased earlier is not found here, so
  // it is appended anew and its old text waits for the next rebuild.
  const std::size_t at = find_slot(name);
  if (slots_[at] != 0) return false;
  starts_.push_back(static_cast<std::uint32_t>(text_.size()));
  erased_.push_back(false);
  text_.append(name);
  // The size after the push is the new name's number plus one, which keeps 0 free to mean an empty
  // slot.
  slots_[at] = static_cast<std::uint32_t>(starts_.size());
  ++live_;
  return true;
}

std::size_t NameSet::erase(std::string_view name) {
  if (slots_.empty()) return 0;
  const std::size_t at = find_slot(name);
  if (slots_[at] == 0) return 0;
  erased_[slots_[at] - 1] = true;
  --live_;
  return 1;
}

std::size_t NameSet::erase_if(const std::function<bool(std::string_view)>& drop) {
  std::size_t gone = 0;
  for (std::size_t i = 0; i < starts_.size(); ++i)
    if (!erased_[i] && drop(name_at(i))) {
      erased_[i] = true;
      ++gone;
    }
  // Must come before the rebuild, which compares live_ with starts_ to tell whether there are
  // names to drop.
  live_ -= gone;
  if (gone > 0) rebuild(slots_for(live_));
  return gone;
}

void NameSet::clear() {
  *this = NameSet();
}

void NameSet::reserve(std::size_t count, std::size_t bytes) {
  // `count` is the total, not an addition to what is there. The index grows here but never
  // shrinks.
  if (slots_for(count) > slots_.size()) rebuild(slots_for(count));
  starts_.reserve(count);
  erased_.reserve(count);
  text_.reserve(bytes);
}

void NameSet::rebuild(std::size_t slots) {
  // Equal counts mean nothing is erased: text and numbers stay as they are, and the index alone is
  // laid out again.
  if (starts_.size() != live_) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < starts_.size(); ++i)
      if (!erased_[i]) bytes += name_at(i).size();
    std::string text;
    text.reserve(bytes);
    std::vector<std::uint32_t> starts;
    starts.reserve(live_);
    for (std::size_t i = 0; i < starts_.size(); ++i)
      if (!erased_[i]) {
        starts.push_back(static_cast<std::uint32_t>(text.size()));
        text.append(name_at(i));
      }
    text_ = std::move(text);
    starts_ = std::move(starts);
    erased_.assign(starts_.size(), false);
  }
  slots_.assign(slots, 0);
  const std::size_t mask = slots - 1;
  // The names differ from each other, so the first free slot will do and no texts are compared.
  for (std::size_t i = 0; i < starts_.size(); ++i) {
    std::size_t at = hash_of(name_at(i)) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = static_cast<std::uint32_t>(i + 1);
  }
}

}  // namespace korvane::explorer
