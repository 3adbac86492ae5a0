#pragma once

// The snippets panel's tree, read once per change of the hosts data: categories and
// snippets grouped by parent and each level put in order, the names and commands by id,
// and each snippet's name and command lower-cased for the search. From it, each render
// takes its rows for the search text and the folded categories in one walk that also
// counts every category's matching snippets.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hosts/data/host_data.h"
#include "hosts/data/moves.h"

namespace korvane::snippets {

using hosts::Id;
using hosts::NodeKind;
using hosts::SnippetNode;

inline bool same_node(SnippetNode a, SnippetNode b) {
  return a.kind == b.kind && a.id == b.id;
}

struct SnippetTreeRow {
  NodeKind kind = NodeKind::Category;
  bool collapsed = false;  // categories only; never while searching
  Id id = 0;
  std::size_t depth = 0;
  std::size_t count = 0;  // categories only: the matching snippets of the whole subtree
  // Snippet rows compare by id and depth only.
  bool operator==(const SnippetTreeRow& o) const;
};

struct CategoryEntry {
  std::string name;
  std::optional<Id> parent;
};

struct SnippetEntry {
  std::string name;
  std::string command;
  bool run_on_click = false;
  std::string lowered_name;
  std::string lowered_command;
};

// Whether the search text holds more than white space.
bool search_active(std::string_view query);

class SnippetTree {
 public:
  SnippetTree() = default;
  explicit SnippetTree(const hosts::HostData& data);

  // Depth first: at every level the categories, each followed by its open subtree, then
  // the level's snippets. While searching, folded categories show open and categories
  // without a match below them are left out.
  std::vector<SnippetTreeRow> rows(std::string_view query, const std::unordered_set<Id>& collapsed) const;

  // By id; for equal ids in storage the later record.
  const CategoryEntry* category(Id id) const;
  const SnippetEntry* snippet(Id id) const;
  std::size_t category_count() const { return categories_.size(); }
  std::size_t snippet_count() const { return snippets_.size(); }

 private:
  struct Level {
    std::vector<Id> categories;
    std::vector<Id> snippets;
  };
  struct Walk;
  std::size_t walk(Walk& w, std::optional<Id> parent, std::size_t depth) const;

  std::unordered_map<std::optional<Id>, Level> levels_;
  std::unordered_map<Id, CategoryEntry> categories_;
  std::unordered_map<Id, SnippetEntry> snippets_;
};

}  // namespace korvane::snippets
