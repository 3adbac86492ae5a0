/*
 * Translates between typed snippet nodes with placements and the plain kind and id numbers of a
 * move action. A drop is encoded with move_action_of, and snippet_move_of decodes it for whoever
 * carries out the move. Both directions share the row conversions, so the numbering must change in
 * both together.
 */
#include "snippets/snippet_moves.h"

namespace korvane::snippets {

using app::DropPlaceKind;
using hosts::NodeKind;

app::DraggedRow dragged_row_of(hosts::SnippetNode node) {
  // The unsigned cast is undone in snippet_node_of, so an id survives the round trip.
  return {node.kind == NodeKind::Category ? 0u : 1u, static_cast<std::uint64_t>(node.id)};
}

std::optional<hosts::SnippetNode> snippet_node_of(app::DraggedRow row) {
  if (row.kind > 1) return std::nullopt;
  return hosts::SnippetNode{row.kind == 0 ? NodeKind::Category : NodeKind::Snippet, static_cast<hosts::Id>(row.id)};
}

app::MoveNode move_action_of(hosts::SnippetNode node, const hosts::SnippetPlacement& placement) {
  // A top-level placement matches none of the branches below and leaves `place` as initialised
  // here.
  app::MoveNode move{dragged_row_of(node), {}};
  if (auto* before = std::get_if<hosts::PlaceBefore>(&placement)) {
    const auto peer = dragged_row_of(before->node);
    move.place = {DropPlaceKind::BeforePeer, peer.kind, peer.id};
  } else if (auto* after = std::get_if<hosts::PlaceAfter>(&placement)) {
    const auto peer = dragged_row_of(after->node);
    move.place = {DropPlaceKind::AfterPeer, peer.kind, peer.id};
  } else if (auto* into = std::get_if<hosts::PlaceInto>(&placement)) {
    // The group is always a category, so its kind is the fixed 0.
    move.place = {DropPlaceKind::IntoGroup, 0, static_cast<std::uint64_t>(into->category_id)};
  }
  return move;
}

std::optional<std::pair<hosts::SnippetNode, hosts::SnippetPlacement>> snippet_move_of(const app::MoveNode& move) {
  const auto node = snippet_node_of(move.row);
  if (!node) return std::nullopt;
  switch (move.place.kind) {
    case DropPlaceKind::BeforePeer:
    case DropPlaceKind::AfterPeer: {
      // The peer passes the same kind check as the moved row; a foreign peer voids the whole move.
      const auto peer = snippet_node_of({move.place.peer_kind, move.place.id});
      if (!peer) return std::nullopt;
      if (move.place.kind == DropPlaceKind::BeforePeer) return std::pair(*node, hosts::PlaceBefore{*peer});
      return std::pair(*node, hosts::PlaceAfter{*peer});
    }
    case DropPlaceKind::IntoGroup: return std::pair(*node, hosts::PlaceInto{static_cast<hosts::Id>(move.place.id)});
    case DropPlaceKind::Nowhere: break;
  }
  return std::pair(*node, hosts::PlaceTopLevel{});
}

}  // namespace korvane::snippets
