#pragma once

// Wiping the strings of a JSON tree that held secrets, before the tree goes. Each string's
// whole buffer is overwritten, the short one inside the string object too. A tree read by
// `Reader::read_secret_tree` holds each string exactly once, so wiping it leaves no copy;
// a tree that came from a generic parser leaves copies in the parser's buffers that no
// wipe of the tree can reach.

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

#include "base/secure.h"

namespace korvane::json {

// Wipes and empties every string value in `value`, at any depth; the tree keeps its shape.
template <class J>
void wipe_strings(J& value) {
  if (value.is_string()) {
    base::wipe_string(value.template get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (auto& item : value) wipe_strings(item);
  }
}

// A tree whose strings are wiped when it goes, whatever path leaves the scope.
template <class J>
struct WipedTree {
  J value;
  WipedTree() = default;
  explicit WipedTree(J tree) : value(std::move(tree)) {}
  WipedTree(const WipedTree&) = delete;
  WipedTree& operator=(const WipedTree&) = delete;
  ~WipedTree() { wipe_strings(value); }
};

}  // namespace korvane::json
