#pragma once

// The relation graph of one resource: a node per object read around it and per object
// only referred to, an edge per relation found in their fields (owners, selectors, routes,
// mounts, bindings, ...), then cut to what a walk from the resource reaches, at most 160
// nodes. Pure computation on copies; it runs on the background executor.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kubernetes/commands.h"
#include "kubernetes/model.h"

namespace korvane::kubernetes {

enum class RelationKind : std::uint8_t { Owns, Selects, Routes, Runs, Contains, Uses, Mounts, Binds, Scales, Protects };
inline constexpr std::size_t kRelationKindCount = 10;
// "k8s.relation.owns" and the rest, in RelationKind order.
std::string_view relation_text_key(RelationKind kind);

struct RelationNode {
  ResourceRef ref;     // its container set on a container node (a Pod's container shown apart)
  std::string detail;  // a container node's "containers · nginx:1.27"
  std::optional<RowStatus> status;
  std::optional<std::string> uid;
  bool read = false;  // false: known only from a reference
  bool operator==(const RelationNode&) const = default;
};

struct RelationEdge {
  std::string from;
  std::string to;
  RelationKind kind = RelationKind::Owns;
  auto operator<=>(const RelationEdge&) const = default;
};

inline constexpr std::size_t kMaxRelationNodes = 160;

struct RelationGraph {
  std::map<std::string, RelationNode> nodes;  // by k8s_resource_row_id
  std::set<RelationEdge> edges;
  bool limited = false;  // the node cap cut nodes off
};

// An object as it was listed: the kind it was listed as counts, not its own "kind".
using TaggedObject = std::pair<ResourceKind, Json>;

// Every relation among the objects, before the walk.
RelationGraph extract_relations(const ResourceRef& focus, const std::vector<TaggedObject>& objects);
RelationGraph build_relation_graph(const ResourceRef& focus, const std::vector<TaggedObject>& objects);

// At most 512 objects and 4 MiB of their JSON: what the view keeps to rebuild from.
bool relation_objects_in_bounds(const std::vector<TaggedObject>& objects);

}  // namespace korvane::kubernetes
