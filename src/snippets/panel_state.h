#pragma once

// What the snippets panel remembers between changes of the hosts data: the categories the
// user folded (in memory only: a new panel starts unfolded), the nodes the store held at
// the last look, and the node that the next render scrolls to. A change that adds records
// reveals the newest category, else the newest snippet; edits and renames reveal nothing.

#include <functional>
#include <optional>
#include <unordered_set>

#include "hosts/data/host_data.h"
#include "snippets/snippet_tree.h"

namespace korvane::snippets {

struct NodeHash {
  std::size_t operator()(SnippetNode n) const { return std::hash<Id>()(n.id) * 2 + (n.kind == NodeKind::Snippet); }
};
struct NodeEqual {
  bool operator()(SnippetNode a, SnippetNode b) const { return same_node(a, b); }
};
using NodeSet = std::unordered_set<SnippetNode, NodeHash, NodeEqual>;

NodeSet known_snippet_nodes(const hosts::HostData& data);

class PanelState {
 public:
  explicit PanelState(const hosts::HostData& data);

  const std::unordered_set<Id>& collapsed() const { return collapsed_; }
  void toggle_folded(Id category);
  // Unfolds the way to the node (not the node itself) and asks the next render to scroll
  // to it, found or not.
  void reveal(const hosts::HostData& data, SnippetNode node);
  // After a change of the store: forgets folded categories that are gone and reveals the
  // newest node, if any is new.
  void store_changed(const hosts::HostData& data);
  // The node to scroll to, once.
  std::optional<SnippetNode> take_pending_reveal();

 private:
  std::unordered_set<Id> collapsed_;
  NodeSet known_;
  std::optional<SnippetNode> pending_reveal_;
};

}  // namespace korvane::snippets
