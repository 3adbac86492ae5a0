/*
 * Finds which of the pods already read belong to one resource, and names the listings needed for
 * that. The selector from related_pods_selector goes into related_pod_listings, and what those
 * listings return goes into related_pods_of, which looks up the resource's own object and filters
 * the pods against it. A Deployment takes one hop more, since its pods name a ReplicaSet as their
 * owner. No state is kept between the calls.
 */
#include "kubernetes/related_pods.h"

#include <map>

#include "kubernetes/format.h"
#include "kubernetes/relations_load.h"
#include "kubernetes/relations_match.h"

namespace korvane::kubernetes {
namespace {

using enum ResourceKind;

bool selects_pods(ResourceKind kind) {
  switch (kind) {
    case Deployment:
    case StatefulSet:
    case DaemonSet:
    case ReplicaSet:
    case Job:
    case Service:
    case PodDisruptionBudget: return true;
    default: return false;
  }
}

std::string namespace_of(const Json& object) {
  const Json* ns = json_at(object, {"metadata", "namespace"});
  return ns && ns->is_string() ? ns->get<std::string>() : std::string();
}

// The pointer leads into `object` and lives no longer than it; null when the name is missing or
// not a string.
const std::string* name_of(const Json& object) {
  const Json* name = json_at(object, {"metadata", "name"});
  return name && name->is_string() ? &name->get_ref<const std::string&>() : nullptr;
}

const Json* find_own(const std::vector<TaggedObject>& objects, const ResourceRef& ref) {
  for (const auto& [kind, object] : objects) {
    const std::string* name = name_of(object);
    if (kind == ref.kind && name && *name == ref.name && namespace_of(object) == ref.namespace_) return &object;
  }
  return nullptr;
}

// Keyed by name for the lookup from a pod's owner references. The values point into `objects`,
// which must not grow or move while the map is in use.
std::map<std::string, const Json*> owned_replica_sets(const std::vector<TaggedObject>& objects, const Json& own) {
  std::map<std::string, const Json*> out;
  for (const auto& [kind, object] : objects)
    if (const std::string* name = name_of(object); kind == ReplicaSet && name && is_owned_by(object, Deployment, own))
      out.emplace(*name, &object);
  return out;
}

// The name only finds the candidate; is_owned_by then checks the pod against that very ReplicaSet,
// so an equal name alone is not enough.
bool through_replica_set(const Json& pod, const std::map<std::string, const Json*>& sets) {
  const Json* refs = json_at(pod, {"metadata", "ownerReferences"});
  if (!refs || !refs->is_array()) return false;
  for (const Json& owner : *refs) {
    const Json* name = json_at(owner, {"name"});
    if (!name || !name->is_string()) continue;
    const auto set = sets.find(name->get<std::string>());
    if (set != sets.end() && is_owned_by(pod, ReplicaSet, *set->second)) return true;
  }
  return false;
}

bool related(const Json& pod, const Json& own, const ResourceRef& ref, const std::map<std::string, const Json*>& sets) {
  const Json* ns = json_at(pod, {"metadata", "namespace"});
  if (!ns || !ns->is_string() || ns->get_ref<const std::string&>() != ref.namespace_) return false;
  // Stands in for a missing selector or label map, so that the matcher is still given a value to
  // refer to.
  static const Json none;
  const Json* labels = json_at(pod, {"metadata", "labels"});
  const Json* selector = json_at(own, {"spec", "selector"});
  switch (ref.kind) {
    case Service: return selector_matches(selector ? *selector : none, labels ? *labels : none, SelectorShape::Plain);
    case PodDisruptionBudget:
      return selector_matches(selector ? *selector : none, labels ? *labels : none, SelectorShape::Structured);
    case Deployment: return through_replica_set(pod, sets);
    default: return is_owned_by(pod, ref.kind, own);
  }
}

}  // namespace

std::optional<std::string> related_pods_selector(const Json& own, ResourceKind kind) {
  if (!selects_pods(kind)) return std::nullopt;
  return selector_query(own, kind);
}

std::vector<ListScope> related_pod_listings(const ResourceRef& ref, std::string_view context,
                                            const std::string& selector) {
  const ListScope pods{std::string(context), ref.namespace_, selector, std::nullopt, Pod};
  if (ref.kind != Deployment) return {pods};
  // Same context, namespace and selector as the pods; only the kind differs.
  ListScope sets = pods;
  sets.kind = ReplicaSet;
  return {sets, pods};
}

std::expected<std::vector<ResourceRow>, std::string> related_pods_of(const ListingResult& pods,
                                                                     std::vector<TaggedObject> objects,
                                                                     const ResourceRef& ref) {
  if (!pods) return std::unexpected(pods.error());
  // The pods go in before any pointer is taken: emplace_back may reallocate `objects`, which would
  // leave `own` and the ReplicaSet map dangling.
  for (const Json& pod : *pods) objects.emplace_back(Pod, pod);
  const Json* own = find_own(objects, ref);
  // A resource whose own object was not read gives an empty list, not an error.
  if (!own) return std::vector<ResourceRow>{};
  const auto sets = ref.kind == Deployment ? owned_replica_sets(objects, *own) : std::map<std::string, const Json*>{};
  std::vector<Json> kept;
  for (const auto& [kind, object] : objects)
    if (kind == Pod && related(object, *own, ref, sets)) kept.push_back(object);
  return rows_from_items(kept, Pod);
}

}  // namespace korvane::kubernetes
