/*
 * Translates a tree node and its drop target to the numbers of the move payload and back. Both
 * directions take the row kinds from the same two helpers, so a change to the numbering must be
 * made in both of them.
 */
#include "project/project_moves.h"

namespace korvane::project {
namespace {

using app::DropPlaceKind;
using hosts::ProjectKind;
using hosts::ProjectNode;

app::DraggedRow row_of(ProjectNode node) {
  return {node.kind == ProjectKind::Group ? 0u : 1u, static_cast<std::uint64_t>(node.id)};
}

std::optional<ProjectNode> node_of(app::DraggedRow row) {
  if (row.kind > 1) return std::nullopt;
  return ProjectNode{row.kind == 0 ? ProjectKind::Group : ProjectKind::Terminal, static_cast<hosts::Id>(row.id)};
}

}  // namespace

// Terminal 7 dropped before group 3 gives row {1, 7} and place {BeforePeer, 0, 3}. DropAtEnd
// matches no branch and leaves the place at its default.
app::MoveNode move_action_of(ProjectNode node, const hosts::ProjectTarget& target) {
  app::MoveNode move{row_of(node), {}};
  if (auto* before = std::get_if<hosts::DropBefore>(&target)) {
    const auto peer = row_of(before->node);
    move.place = {DropPlaceKind::BeforePeer, peer.kind, peer.id};
  } else if (auto* after = std::get_if<hosts::DropAfter>(&target)) {
    const auto peer = row_of(after->node);
    move.place = {DropPlaceKind::AfterPeer, peer.kind, peer.id};
  } else if (auto* into = std::get_if<hosts::DropInto>(&target)) {
    move.place = {DropPlaceKind::IntoGroup, 0, static_cast<std::uint64_t>(into->group_id)};
  }
  return move;
}

std::optional<std::pair<ProjectNode, hosts::ProjectTarget>> project_move_of(const app::MoveNode& move) {
  const auto node = node_of(move.row);
  if (!node) return std::nullopt;
  switch (move.place.kind) {
    case DropPlaceKind::BeforePeer:
    case DropPlaceKind::AfterPeer: {
      const auto peer = node_of({move.place.peer_kind, move.place.id});
      // A peer of an unknown kind voids the whole move instead of sending the node to the end.
      if (!peer) return std::nullopt;
      if (move.place.kind == DropPlaceKind::BeforePeer)
        return std::pair(*node, hosts::ProjectTarget{hosts::DropBefore{*peer}});
      return std::pair(*node, hosts::ProjectTarget{hosts::DropAfter{*peer}});
    }
    case DropPlaceKind::IntoGroup:
      // The peer kind is not read here, since only a group can be dropped into.
      return std::pair(*node, hosts::ProjectTarget{hosts::DropInto{static_cast<hosts::Id>(move.place.id)}});
    case DropPlaceKind::Nowhere: break;
  }
  return std::pair(*node, hosts::ProjectTarget{hosts::DropAtEnd{}});
}

}  // namespace korvane::project
