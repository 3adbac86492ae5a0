/*
 * Turns the flat category and snippet records into sorted id lists per parent, then flattens them
 * into display rows on request. The constructor does the lower-casing and sorting once; rows()
 * then only reads, recursing through walk() from the parentless level. The calls of one walk share
 * a Walk, which carries the search terms, the folded set and the output vector, while each returns
 * its subtree's snippet count to its caller.
 */
#include "snippets/snippet_tree.h"

#include <algorithm>

#include "base/unicode.h"
#include "hosts/data/snippet_rules.h"

namespace korvane::snippets {
namespace {

// One record of a level as it is sorted: the lower-cased name is made once per record.
struct Sortable {
  std::int64_t sort_order;
  std::string lowered;
  // Points into the hosts data rather than owning a copy, so a Sortable must not outlive the
  // constructor that fills it.
  std::string_view name;
  Id id;
};

bool before(const Sortable& a, const Sortable& b) {
  if (a.sort_order != b.sort_order) return a.sort_order < b.sort_order;
  return hosts::compare_lowered_name_then_id(a.lowered, a.name, a.id, b.lowered, b.name, b.id) < 0;
}

std::vector<Id> sorted_ids(std::vector<Sortable>& items) {
  std::stable_sort(items.begin(), items.end(), before);
  std::vector<Id> ids;
  ids.reserve(items.size());
  for (const auto& s : items) ids.push_back(s.id);
  return ids;
}

}  // namespace

bool SnippetTreeRow::operator==(const SnippetTreeRow& o) const {
  if (kind != o.kind) return false;
  if (kind == NodeKind::Snippet) return id == o.id && depth == o.depth;
  return collapsed == o.collapsed && id == o.id && depth == o.depth && count == o.count;
}

bool search_active(std::string_view query) {
  return !base::trim_unicode_white(query).empty();
}

SnippetTree::SnippetTree(const hosts::HostData& data) {
  std::unordered_map<std::optional<Id>, std::vector<Sortable>> categories, snippets;
  for (const auto& c : data.snippet_categories) {
    categories[c.parent_id].push_back({c.sort_order, base::unicode_lower(c.name), c.name, c.id});
    categories_[c.id] = {c.name, c.parent_id};
  }
  for (const auto& s : data.snippets) {
    SnippetEntry entry{s.name, s.command, s.run_on_click, base::unicode_lower(s.name), base::unicode_lower(s.command)};
    // Copies the lowered name, so this must come before the entry is moved away below.
    snippets[s.category_id].push_back({s.sort_order, entry.lowered_name, s.name, s.id});
    snippets_[s.id] = std::move(entry);
  }
  for (auto& [parent, items] : categories) levels_[parent].categories = sorted_ids(items);
  for (auto& [parent, items] : snippets) levels_[parent].snippets = sorted_ids(items);
}

const CategoryEntry* SnippetTree::category(Id id) const {
  auto it = categories_.find(id);
  return it == categories_.end() ? nullptr : &it->second;
}

const SnippetEntry* SnippetTree::snippet(Id id) const {
  auto it = snippets_.find(id);
  return it == snippets_.end() ? nullptr : &it->second;
}

struct SnippetTree::Walk {
  bool searching;
  std::vector<std::string> terms;
  const std::unordered_set<Id>& collapsed;
  std::vector<SnippetTreeRow>& out;
};

std::vector<SnippetTreeRow> SnippetTree::rows(std::string_view query, const std::unordered_set<Id>& collapsed) const {
  std::vector<SnippetTreeRow> out;
  Walk w{search_active(query), hosts::search_terms(query), collapsed, out};
  walk(w, std::nullopt, 0);
  return out;
}

std::size_t SnippetTree::walk(Walk& w, std::optional<Id> parent, std::size_t depth) const {
  // Parent links that loop are never reached from the top; the bound is a second guard.
  if (depth > categories_.size()) return 0;
  auto level = levels_.find(parent);
  if (level == levels_.end()) return 0;
  std::size_t total = 0;
  for (Id id : level->second.categories) {
    const bool folded = !w.searching && !w.collapsed.empty() && w.collapsed.contains(id);
    // An index, not a reference: the recursion appends to the same vector and may reallocate it.
    const std::size_t at = w.out.size();
    w.out.push_back({NodeKind::Category, folded, id, depth, 0});
    // Folded categories are walked too, since their count covers the hidden snippets. A folded
    // category at index 0 with 3 snippets below gets count 3, then the resize to 1 drops its
    // descendants' rows.
    const std::size_t count = walk(w, id, depth + 1);
    w.out[at].count = count;
    if (folded) w.out.resize(at + 1);
    if (w.searching && count == 0) w.out.resize(at);
    total += count;
  }
  for (Id id : level->second.snippets) {
    // The constructor stores an entry for every id it puts in a level, so at() finds it.
    const SnippetEntry& s = snippets_.at(id);
    if (!w.terms.empty() && !hosts::terms_match(w.terms, s.lowered_name, s.lowered_command)) continue;
    w.out.push_back({NodeKind::Snippet, false, id, depth, 0});
    ++total;
  }
  return total;
}

}  // namespace korvane::snippets
