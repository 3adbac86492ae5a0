#pragma once

// What the Relationships tab lists around one node of the relation graph: upstream (the
// edges into it that matter for its kind), downstream (the edges out of it) and the
// configuration and storage it uses or mounts, each sorted and without repeats.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kubernetes/relations.h"

namespace korvane::kubernetes {

enum class ScopeDirection : bool { Downstream, Upstream };

std::vector<std::string> scoped_neighbours(const RelationGraph& graph, const std::string& id, ScopeDirection direction);
bool scope_admits_edge(const RelationGraph& graph, const RelationEdge& edge, const RelationNode& in_view,
                       ScopeDirection direction);
std::vector<std::string> reference_targets(const RelationGraph& graph, const std::string& id);

// 0 Namespace ... 7 a container node.
int scope_rank(const RelationNode& node);

}  // namespace korvane::kubernetes
