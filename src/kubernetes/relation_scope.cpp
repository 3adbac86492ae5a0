/*
 * Picks the neighbours of one graph node that are worth listing, and puts them in a stable order.
 * An edge counts by its relation, the direction looked in and the kind of the node in view, so the
 * same edge can show from one end and be left out from the other. Accepted ids are ordered by
 * scope_rank and then by id, which also brings repeats together for removal. Configuration and
 * storage references go through a separate path that ignores those admission rules.
 */
#include "kubernetes/relation_scope.h"

#include <algorithm>

#include "kubernetes/relations_match.h"

namespace korvane::kubernetes {
namespace {

using enum RelationKind;
using enum ResourceKind;

bool is_config_or_storage(ResourceKind k) {
  return k == PersistentVolumeClaim || k == ConfigMap || k == Secret || k == ServiceAccount || k == PersistentVolume ||
         k == StorageClass;
}

// `k` and `container` describe the node in view, while `source_is_container` describes the node
// the edge starts from.
bool admits(RelationKind kind, ResourceKind k, bool container, bool source_is_container, bool upstream) {
  switch (kind) {
    case Owns: return true;
    case Selects:
    case Routes: return k == Service || k == Ingress || k == EndpointSlice;
    case Runs: return !upstream && k == Node;
    // A container in view shows its Pod upstream (true == true) and a Pod shows its containers
    // downstream (false == false). A Pod does not list its Namespace.
    case Contains: return k == Namespace || (k == Pod && container == upstream);
    case Uses:
    // A Secret in view lists the pods that use it but not their containers, which would repeat the
    // same use.
    case Mounts: return upstream && is_config_or_storage(k) && !source_is_container;
    case Binds: return k == PersistentVolumeClaim || k == PersistentVolume || k == StorageClass;
    case Scales: return !upstream && k == HorizontalPodAutoscaler;
    case Protects: return !upstream && k == PodDisruptionBudget;
  }
  return false;
}

// std::unique drops only adjacent repeats, so the key must end in the id itself to bring equal ids
// together.
template <typename Key>
void sort_unique(std::vector<std::string>& ids, Key key) {
  std::ranges::stable_sort(ids, [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

}  // namespace

// The container test comes before the kind, because a container node is told apart by
// ref.container and not by its kind.
int scope_rank(const RelationNode& node) {
  if (node.ref.container) return 7;
  switch (node.ref.kind) {
    case Namespace: return 0;
    case Ingress:
    case HorizontalPodAutoscaler:
    case PodDisruptionBudget: return 1;
    case Deployment:
    case StatefulSet:
    case DaemonSet:
    case CronJob: return 2;
    case ReplicaSet:
    case Service:
    case Job: return 3;
    case Node: return 4;
    case Pod:
    case EndpointSlice: return 5;
    default: return 6;
  }
}

bool scope_admits_edge(const RelationGraph& graph, const RelationEdge& edge, const RelationNode& in_view,
                       ScopeDirection direction) {
  const auto source = graph.nodes.find(edge.from);
  const bool source_is_container = source != graph.nodes.end() && source->second.ref.container.has_value();
  return admits(edge.kind, in_view.ref.kind, in_view.ref.container.has_value(), source_is_container,
                direction == ScopeDirection::Upstream);
}

std::vector<std::string> scoped_neighbours(const RelationGraph& graph, const std::string& id,
                                           ScopeDirection direction) {
  const auto node = graph.nodes.find(id);
  if (node == graph.nodes.end()) return {};
  const bool upstream = direction == ScopeDirection::Upstream;
  std::vector<std::string> out;
  for (const RelationEdge& e : graph.edges)
    if ((upstream ? e.to : e.from) == id && scope_admits_edge(graph, e, node->second, direction))
      out.push_back(upstream ? e.from : e.to);
  // at() throws for an id without a node, so both ends of a listed edge must be in graph.nodes.
  sort_unique(out, [&](const std::string& other) { return std::pair(scope_rank(graph.nodes.at(other)), other); });
  return out;
}

std::vector<std::string> reference_targets(const RelationGraph& graph, const std::string& id) {
  std::vector<std::string> out;
  for (const RelationEdge& e : graph.edges)
    if (e.from == id && (e.kind == Uses || e.kind == Mounts)) out.push_back(e.to);
  sort_unique(out, [&](const std::string& other) {
    return std::pair(kind_short_label(graph.nodes.at(other).ref.kind), std::string_view(other));
  });
  return out;
}

}  // namespace korvane::kubernetes
