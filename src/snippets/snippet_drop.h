#pragma once

// Where a dragged category or snippet may land on a row: a snippet goes into any category
// row or beside another snippet; a category into the middle half of another category or
// beside one, never into or beside its own subtree, and never beside a snippet.

#include <optional>

#include "hosts/data/moves.h"
#include "snippets/snippet_tree.h"

namespace korvane::snippets {

struct DropTarget {
  SnippetNode row;
  hosts::SnippetPlacement placement;
};

// `fraction` is the pointer's height in the row, 0 at its top and 1 at its bottom. None:
// the row takes no drop.
std::optional<DropTarget> claim_drop_target(const SnippetTree& tree, SnippetNode dragged, SnippetNode row,
                                            double fraction);

}  // namespace korvane::snippets
