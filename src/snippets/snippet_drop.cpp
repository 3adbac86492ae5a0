#include "snippets/snippet_drop.h"

namespace korvane::snippets {
namespace {

// Whether the walk up the parent links from `from` meets `category`; a chain longer than
// there are categories (a stored loop) counts as meeting it, so that it is refused.
bool reaches(const SnippetTree& tree, std::optional<Id> from, Id category) {
  std::size_t steps = 0;
  for (std::optional<Id> at = from; at; ++steps) {
    if (*at == category || steps > tree.category_count()) return true;
    const CategoryEntry* entry = tree.category(*at);
    if (!entry) return false;
    at = entry->parent;
  }
  return false;
}

}  // namespace

std::optional<DropTarget> claim_drop_target(const SnippetTree& tree, SnippetNode dragged, SnippetNode row,
                                            double fraction) {
  const bool row_is_category = row.kind == NodeKind::Category;
  if (dragged.kind == NodeKind::Snippet && row_is_category) {
    if (!tree.category(row.id)) return std::nullopt;
    return DropTarget{row, hosts::PlaceInto{row.id}};
  }
  if (dragged.kind == NodeKind::Category && row_is_category && fraction > 0.25 && fraction < 0.75) {
    if (!tree.category(row.id) || reaches(tree, row.id, dragged.id)) return std::nullopt;
    return DropTarget{row, hosts::PlaceInto{row.id}};
  }
  if (same_node(row, dragged) || dragged.kind != row.kind) return std::nullopt;
  if (row_is_category) {
    const CategoryEntry* entry = tree.category(row.id);
    if (!entry || reaches(tree, entry->parent, dragged.id)) return std::nullopt;
  }
  if (fraction < 0.5) return DropTarget{row, hosts::PlaceBefore{row}};
  return DropTarget{row, hosts::PlaceAfter{row}};
}

}  // namespace korvane::snippets
