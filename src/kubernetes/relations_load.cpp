/*
 * Works out what to read from the cluster to show the relations of one resource, and keeps the
 * results for a short while. relation_listings goes through related_kinds for the resource's kind
 * and narrows each listing with what is known of the resource: its selector, its volume claim, its
 * name or its namespace. RelationCache holds the objects read, one entry per resource, under a key
 * that leaves out the container. Its find takes the caller's copy of the resource's own object,
 * first to test whether the entry still applies and then to replace the stored copy.
 */
#include "kubernetes/relations_load.h"

#include "kubernetes/format.h"

namespace korvane::kubernetes {
namespace {

using enum ResourceKind;

constexpr std::size_t kCacheEntries = 4;
constexpr auto kCacheAge = std::chrono::seconds(30);

// A missing path gives one shared null, so callers can test the type at once without checking a
// pointer. The result otherwise points into `value` and must not outlive it.
const Json& at(const Json& value, std::initializer_list<std::string_view> keys) {
  static const Json null_value;
  const Json* found = json_at(value, keys);
  return found ? *found : null_value;
}

// The container is dropped so that one container of a Pod and the Pod itself share a cache entry.
std::string key_of(const ResourceRef& resource) {
  ResourceRef bare = resource;
  bare.container.reset();
  return k8s_resource_row_id(bare);
}

bool same_object(const Json& a, const Json& b) {
  for (const std::string_view key : {"name", "namespace"})
    if (!same_json(at(a, {"metadata", key}), at(b, {"metadata", key}))) return false;
  return true;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ",") + p;
  return out;
}

}  // namespace

// A kind not named here, such as Pod or Ingress, gives an empty list and therefore no listing at
// all.
std::vector<ResourceKind> related_kinds(ResourceKind kind) {
  switch (kind) {
    case Deployment: return {ReplicaSet};
    case StatefulSet:
    case DaemonSet:
    case ReplicaSet:
    case Job:
    case Node:
    case PodDisruptionBudget: return {Pod};
    case Service: return {Pod, EndpointSlice};
    case CronJob: return {Job};
    case Namespace: return {Deployment, StatefulSet, DaemonSet, CronJob, Job, Service, Ingress, Pod};
    case ConfigMap:
    case ServiceAccount: return {Pod, Deployment, StatefulSet, DaemonSet, Job, CronJob};
    case Secret: return {Pod, Deployment, StatefulSet, DaemonSet, Job, CronJob, Ingress, ServiceAccount};
    case PersistentVolume: return {PersistentVolumeClaim};
    case StorageClass: return {PersistentVolume};
    default: return {};
  }
}

std::optional<std::string> selector_query(const Json& object, ResourceKind kind) {
  const Json& selector = at(object, {"spec", "selector"});
  // A Service holds its labels directly under spec.selector, while the other kinds nest them in
  // matchLabels.
  const Json& labels = kind == Service ? selector : at(selector, {"matchLabels"});
  std::vector<std::string> parts;
  if (labels.is_object())
    for (const auto& [name, value] : labels.items())
      if (value.is_string()) parts.push_back(name + "=" + value.get<std::string>());
  if (kind != Service && at(selector, {"matchExpressions"}).is_array())
    for (const Json& expression : at(selector, {"matchExpressions"})) {
      const Json& key = at(expression, {"key"});
      const Json& op = at(expression, {"operator"});
      // An expression that cannot be written as a query voids the whole query, not just its own
      // part. relation_listings then lists the pods without a label filter, which reads more than
      // needed but misses none that the selector wants.
      if (!key.is_string() || !op.is_string()) return std::nullopt;
      std::vector<std::string> values;
      if (at(expression, {"values"}).is_array())
        for (const Json& v : at(expression, {"values"}))
          if (v.is_string()) values.push_back(v.get<std::string>());
      const std::string name = key.get<std::string>();
      if (op == "In")
        parts.push_back(name + " in (" + joined(values) + ")");
      else if (op == "NotIn")
        parts.push_back(name + " notin (" + joined(values) + ")");
      else if (op == "Exists")
        parts.push_back(name);
      else if (op == "DoesNotExist")
        parts.push_back("!" + name);
      else
        return std::nullopt;
    }
  if (parts.empty()) return std::nullopt;
  return joined(parts);
}

// With a null `own` neither selector nor claim is known: a PodDisruptionBudget or PersistentVolume
// then gets no listing, and a Service only its EndpointSlices.
std::vector<ListScope> relation_listings(const ResourceRef& resource, std::string_view context, const Json* own) {
  const std::optional<std::string> selector = own ? selector_query(*own, resource.kind) : std::nullopt;
  std::optional<std::pair<std::string, std::string>> claim;  // name, namespace
  if (own && resource.kind == PersistentVolume) {
    const Json& name = at(*own, {"spec", "claimRef", "name"});
    const Json& ns = at(*own, {"spec", "claimRef", "namespace"});
    // Both parts are needed because a claim's name is unique only within its namespace.
    if (name.is_string() && ns.is_string() && !name.get_ref<const std::string&>().empty() &&
        !ns.get_ref<const std::string&>().empty())
      claim = std::pair(name.get<std::string>(), ns.get<std::string>());
  }
  // This goes on every listing below, which works because Node and PersistentVolume, the two kinds
  // that set it, have a single related kind each.
  std::optional<std::string> field;
  if (resource.kind == Node)
    field = "spec.nodeName=" + resource.name;
  else if (claim)
    field = "metadata.name=" + claim->first;
  std::optional<std::string> ns;
  if (resource.kind == Namespace)
    ns = resource.name;
  else if (claim)
    ns = claim->second;
  else if (!resource.namespace_.empty())
    ns = resource.namespace_;
  std::vector<ListScope> out;
  for (const ResourceKind kind : related_kinds(resource.kind)) {
    // A Service without a selector selects no pods, and a listing without a filter would read the
    // whole namespace.
    if (resource.kind == Service && kind == Pod && !selector) continue;
    // The test is on the object and not on the query: an empty selector {} gives no query yet
    // selects every pod, so the pods are listed unfiltered.
    if (resource.kind == PodDisruptionBudget && !(own && at(*own, {"spec", "selector"}).is_object())) continue;
    if (resource.kind == PersistentVolume && !claim) continue;
    std::optional<std::string> labels;
    // The selector is about pod labels, so a Deployment's is computed but not put on its
    // ReplicaSet listing.
    if (kind == Pod) labels = selector;
    if (kind == EndpointSlice) labels = "kubernetes.io/service-name=" + resource.name;
    out.push_back(ListScope{std::string(context), ns, labels, field, kind});
  }
  return out;
}

const Json* own_object(const std::vector<TaggedObject>& objects, const ResourceRef& resource) {
  for (const auto& [kind, object] : objects) {
    if (kind != resource.kind) continue;
    const Json& name = at(object, {"metadata", "name"});
    const Json& ns = at(object, {"metadata", "namespace"});
    // A missing namespace counts as an empty one, to match the ResourceRef of a cluster-scoped
    // resource. The pointer returned goes stale once `objects` is changed.
    if (name.is_string() && name == resource.name &&
        (ns.is_string() ? ns.get<std::string>() : std::string()) == resource.namespace_)
      return &object;
  }
  return nullptr;
}

std::optional<std::vector<TaggedObject>> RelationCache::find(const ResourceRef& resource, const Json& own,
                                                             Clock::time_point now) const {
  const std::string key = key_of(resource);
  for (const Entry& entry : entries_) {
    if (entry.key != key || now - entry.stored_at >= kCacheAge) continue;
    // The entry must hold the resource itself at the same version. Changes in the related objects
    // go unnoticed here, so only the age limit bounds how stale they can get.
    const bool unchanged = std::ranges::any_of(entry.objects, [&](const TaggedObject& o) {
      if (o.first != resource.kind) return false;
      for (const std::string_view k : {"name", "namespace", "uid", "resourceVersion"})
        if (!same_json(at(o.second, {"metadata", k}), at(own, {"metadata", k}))) return false;
      return true;
    });
    if (!unchanged) continue;
    std::vector<TaggedObject> objects = entry.objects;
    std::erase_if(objects,
                  [&](const TaggedObject& o) { return o.first == resource.kind && same_object(o.second, own); });
    objects.emplace_back(resource.kind, own);
    return objects;
  }
  return std::nullopt;
}

void RelationCache::store(const ResourceRef& resource, std::vector<TaggedObject> objects, Clock::time_point now) {
  // Removing the old entry first keeps one entry per key and moves a stored resource to the back.
  // The front is then the entry stored longest ago, which is the one dropped; find does not change
  // this order.
  forget(resource);
  entries_.push_back(Entry{key_of(resource), std::move(objects), now});
  while (entries_.size() > kCacheEntries) entries_.pop_front();
}

void RelationCache::forget(const ResourceRef& resource) {
  const std::string key = key_of(resource);
  std::erase_if(entries_, [&](const Entry& e) { return e.key == key; });
}

}  // namespace korvane::kubernetes
