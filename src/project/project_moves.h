#pragma once

// A Projects node and its drop target as the payload of the move action, and back: the
// row kind 0 is a group, 1 a saved terminal; "nowhere" is the end of the top level.

#include <optional>
#include <utility>

#include "app/actions/payloads.h"
#include "hosts/data/moves.h"

namespace korvane::project {

app::MoveNode move_action_of(hosts::ProjectNode node, const hosts::ProjectTarget& target);
// None for a payload that names no Projects node (a row kind of another tree).
std::optional<std::pair<hosts::ProjectNode, hosts::ProjectTarget>> project_move_of(const app::MoveNode& move);

}  // namespace korvane::project
