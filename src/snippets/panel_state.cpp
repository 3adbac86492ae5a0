/*
 * Keeps fold, reveal and known-node state in step with the store. Each store change is compared
 * with the set of nodes from the previous look, and a new node goes through the same reveal path
 * as a direct request. The reveal waits in one slot until the render takes it.
 */
#include "snippets/panel_state.h"

#include <algorithm>
#include <utility>

#include "hosts/data/lookups.h"

namespace korvane::snippets {

NodeSet known_snippet_nodes(const hosts::HostData& data) {
  NodeSet out;
  out.reserve(data.snippet_categories.size() + data.snippets.size());
  for (const auto& c : data.snippet_categories) out.insert({NodeKind::Category, c.id});
  for (const auto& s : data.snippets) out.insert({NodeKind::Snippet, s.id});
  return out;
}

PanelState::PanelState(const hosts::HostData& data) : known_(known_snippet_nodes(data)) {}

void PanelState::toggle_folded(Id category) {
  // erase returns 0 when the category was not folded; that is the case in which it has to be
  // added.
  if (!collapsed_.erase(category)) collapsed_.insert(category);
}

void PanelState::reveal(const hosts::HostData& data, SnippetNode node) {
  std::optional<Id> parent;
  if (node.kind == NodeKind::Category) {
    auto it = std::find_if(data.snippet_categories.begin(), data.snippet_categories.end(),
                           [&](const hosts::SnippetCategory& c) { return c.id == node.id; });
    if (it != data.snippet_categories.end()) parent = it->parent_id;
  } else {
    auto it = std::find_if(data.snippets.begin(), data.snippets.end(),
                           [&](const hosts::Snippet& s) { return s.id == node.id; });
    if (it != data.snippets.end()) parent = it->category_id;
  }
  // An unknown or top-level node has no parent, so nothing unfolds.
  if (parent) {
    collapsed_.erase(*parent);
    for (Id up : hosts::category_ancestors(data, *parent)) collapsed_.erase(up);
  }
  pending_reveal_ = node;
}

void PanelState::store_changed(const hosts::HostData& data) {
  NodeSet now = known_snippet_nodes(data);
  std::optional<SnippetNode> newest;
  // Categories come before snippets, then the larger id compared as unsigned, which is the
  // newest record.
  auto key = [](SnippetNode n) { return std::pair(n.kind == NodeKind::Category, static_cast<std::uint64_t>(n.id)); };
  for (SnippetNode n : now)
    if ((known_.empty() || !known_.contains(n)) && (!newest || key(n) > key(*newest))) newest = n;
  // Dropping ids that are gone keeps a later category with the same id from starting folded.
  std::erase_if(collapsed_, [&](Id id) { return !now.contains({NodeKind::Category, id}); });
  known_ = std::move(now);
  if (newest) reveal(data, *newest);
}

std::optional<SnippetNode> PanelState::take_pending_reveal() {
  // The exchange empties the slot, so a later render does not scroll again.
  return std::exchange(pending_reveal_, std::nullopt);
}

}  // namespace korvane::snippets
