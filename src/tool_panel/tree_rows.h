#pragma once

// The rows of a list that reads as a tree (snippets, Projects) and the nodes they stand
// for: a row and its node both hold the node's `kind` and `id`.

#include <cstddef>
#include <optional>
#include <vector>

namespace korvane::tool_panel {

// The node row `row` stands for; none outside the rows.
template <class Node, class Row>
std::optional<Node> node_at(const std::vector<Row>& rows, int row) {
  if (row < 0 || row >= static_cast<int>(rows.size())) return std::nullopt;
  const Row& r = rows[static_cast<std::size_t>(row)];
  return Node{r.kind, r.id};
}

// The row that stands for `node`; -1 for none.
template <class Row, class Node>
int row_of(const std::vector<Row>& rows, const Node& node) {
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (rows[r].kind == node.kind && rows[r].id == node.id) return static_cast<int>(r);
  return -1;
}

}  // namespace korvane::tool_panel
