#pragma once

// A snippet node and its placement as the payload of the move action, and back: the row
// kind 0 is a category, 1 a snippet; "nowhere" is the top level.

#include <optional>
#include <utility>

#include "app/actions/payloads.h"
#include "hosts/data/moves.h"

namespace korvane::snippets {

app::DraggedRow dragged_row_of(hosts::SnippetNode node);
std::optional<hosts::SnippetNode> snippet_node_of(app::DraggedRow row);
app::MoveNode move_action_of(hosts::SnippetNode node, const hosts::SnippetPlacement& placement);
// None for a payload that names no snippet node (a row kind of another tree).
std::optional<std::pair<hosts::SnippetNode, hosts::SnippetPlacement>> snippet_move_of(const app::MoveNode& move);

}  // namespace korvane::snippets
