/*
 * Turns a list of tagged Kubernetes objects into a graph of nodes and directed edges, then cuts it
 * down to what can be reached from one resource in focus. Extraction runs in two passes over the
 * list: the first enters the named objects as read nodes, the second adds the edges, with unread
 * nodes for resources that are only referred to. A breadth-first walk over pairs of node and mode
 * then picks the nodes to keep, and the rest are erased with their edges. The id made from a
 * resource's reference is the key shared by nodes, edges and walk, so each step must build it the
 * same way.
 */
#include "kubernetes/relations.h"

#include <array>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "kubernetes/format.h"
#include "kubernetes/relations_match.h"
#include "kubernetes/status.h"

namespace korvane::kubernetes {
namespace {

using enum RelationKind;

// Both limits are inclusive: 512 objects still pass and 513 do not.
constexpr std::size_t kMaxRelationObjects = 512;
// 4 MiB, counted over the serialized text of all objects together.
constexpr std::size_t kMaxRelationBytes = 4 * 1024 * 1024;
constexpr std::array<std::string_view, 3> kContainerLists{"containers", "initContainers", "ephemeralContainers"};

// A missing path gives a shared null instead of failing, so lookups can be chained without checks.
// The result otherwise points into the value passed in, which has to outlive it.
const Json& at(const Json& value, std::initializer_list<std::string_view> keys) {
  static const Json null_value;
  const Json* found = json_at(value, keys);
  return found ? *found : null_value;
}

// A value of another type counts as absent. An empty string counts as present, so callers that
// need a real name test for emptiness themselves.
std::optional<std::string> string_at(const Json& value, std::initializer_list<std::string_view> keys) {
  const Json& found = at(value, keys);
  if (!found.is_string()) return std::nullopt;
  return found.get<std::string>();
}

std::string text_or_empty(const Json& value, std::initializer_list<std::string_view> keys) {
  return string_at(value, keys).value_or(std::string());
}

// Elements of an array member; none when it is absent or no array.
const Json& items_at(const Json& value, std::initializer_list<std::string_view> keys) {
  // Static because a reference to it is returned and callers iterate over it after this function
  // has ended.
  static const Json empty = Json::array();
  const Json& found = at(value, keys);
  return found.is_array() ? found : empty;
}

std::string node_id(const RelationNode& node) {
  return k8s_resource_row_id(node.ref);
}

// Cluster-scoped kinds lose the namespace they are given. A pod in shop owned by a Node therefore
// refers to the same id as the Node object itself, not to a second node under shop.
RelationNode reference_node(ResourceKind kind, std::string ns, std::string name) {
  RelationNode node;
  node.ref.kind = kind;
  node.ref.name = std::move(name);
  node.ref.namespace_ = kind_info(kind).cluster_scoped ? std::string() : std::move(ns);
  return node;
}

// Fills the graph it is given and keeps references to both graph and list, so the list must not
// change while it lives. All read nodes have to be inserted before relations_of is called, because
// add_guarded compares uids with the nodes already there.
class Extractor {
 public:
  // Indexes the positions of the pods by namespace, so that a selector is tried only on pods of
  // its own namespace. Pods without a namespace string are left out.
  Extractor(RelationGraph& graph, const std::vector<TaggedObject>& objects) : graph_(graph), objects_(objects) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
      if (objects[i].first != ResourceKind::Pod) continue;
      if (auto ns = string_at(objects[i].second, {"metadata", "namespace"})) pods_by_namespace_[*ns].push_back(i);
    }
  }

  // A read node replaces whatever has its id, while an unread one only fills a gap. A later
  // mention of a resource thus cannot wipe the status and uid taken from its object.
  std::string insert(RelationNode node) {
    std::string id = node_id(node);
    if (node.read)
      graph_.nodes.insert_or_assign(id, std::move(node));
    else
      graph_.nodes.try_emplace(id, std::move(node));
    return id;
  }

  // Guards against a resource deleted and created again under the same name: if the referrer names
  // uid A and the known node has uid B, nothing is added and the caller draws no edge. When either
  // side has no uid, the name alone decides. An unread node keeps the uid of the reference that
  // first created it.
  std::optional<std::string> add_guarded(RelationNode node, std::optional<std::string> referrer_uid) {
    if (node.ref.name.empty()) return std::nullopt;
    if (const auto found = graph_.nodes.find(node_id(node)); found != graph_.nodes.end())
      if (referrer_uid && found->second.uid && *referrer_uid != *found->second.uid) return std::nullopt;
    node.uid = std::move(referrer_uid);
    return insert(std::move(node));
  }

  void edge(std::string from, std::string to, RelationKind kind) {
    graph_.edges.insert(RelationEdge{std::move(from), std::move(to), kind});
  }

  // The target goes in before the edge because the walk looks up edge ends with at(), which throws
  // on an unknown id. A resource that refers to itself gets no edge.
  void relate(const std::string& from, RelationNode node, RelationKind kind) {
    if (node.ref.name.empty()) return;
    std::string id = insert(std::move(node));
    if (id != from) edge(from, std::move(id), kind);
  }

  void relate_named(const std::string& from, ResourceKind kind, const std::string& ns, const Json& value,
                    std::initializer_list<std::string_view> keys, RelationKind relation) {
    if (auto name = string_at(value, keys)) relate(from, reference_node(kind, ns, std::move(*name)), relation);
  }

  // Serves whole pod specs, workload templates and the one-container specs that pod() puts
  // together. Only the first two pass template_spec, so the service account is not repeated for
  // each container.
  void pod_spec_refs(const std::string& from, const std::string& ns, const Json& spec, bool template_spec) {
    using enum ResourceKind;
    if (!spec.is_object()) return;
    // Without a containers array this is not taken for a pod template, and no default service
    // account is made up for it.
    if (template_spec && at(spec, {"containers"}).is_array())
      relate(from, reference_node(ServiceAccount, ns, string_at(spec, {"serviceAccountName"}).value_or("default")),
             Uses);
    for (const Json& secret : items_at(spec, {"imagePullSecrets"}))
      relate_named(from, Secret, ns, secret, {"name"}, Uses);
    // Each lookup does nothing when its path is absent, so no switch on the volume type is needed.
    // A secret volume names its secret with secretName, a projected source with name.
    for (const Json& volume : items_at(spec, {"volumes"})) {
      relate_named(from, Secret, ns, volume, {"csi", "nodePublishSecretRef", "name"}, Mounts);
      relate_named(from, PersistentVolumeClaim, ns, volume, {"persistentVolumeClaim", "claimName"}, Mounts);
      relate_named(from, ConfigMap, ns, volume, {"configMap", "name"}, Mounts);
      relate_named(from, Secret, ns, volume, {"secret", "secretName"}, Mounts);
      for (const Json& source : items_at(volume, {"projected", "sources"})) {
        relate_named(from, ConfigMap, ns, source, {"configMap", "name"}, Mounts);
        relate_named(from, Secret, ns, source, {"secret", "name"}, Mounts);
      }
    }
    for (const std::string_view list : kContainerLists)
      for (const Json& container : items_at(spec, {list})) {
        for (const Json& env : items_at(container, {"env"})) {
          relate_named(from, ConfigMap, ns, env, {"valueFrom", "configMapKeyRef", "name"}, Uses);
          relate_named(from, Secret, ns, env, {"valueFrom", "secretKeyRef", "name"}, Uses);
        }
        for (const Json& source : items_at(container, {"envFrom"})) {
          relate_named(from, ConfigMap, ns, source, {"configMapRef", "name"}, Uses);
          relate_named(from, Secret, ns, source, {"secretRef", "name"}, Uses);
        }
      }
  }

  // Adds the edges of one object. The object must have a name and already be a node, since the id
  // is rebuilt here from tag and metadata and used as an edge end.
  void relations_of(ResourceKind tag, const Json& object) {
    const std::string ns = text_or_empty(object, {"metadata", "namespace"});
    const std::string id = node_id(reference_node(tag, ns, text_or_empty(object, {"metadata", "name"})));
    owners(object, id, ns);
    // Containment runs from the Namespace to the object; cluster-scoped objects have no namespace
    // and skip it.
    if (!ns.empty()) edge(insert(reference_node(ResourceKind::Namespace, {}, ns)), id, Contains);
    // This switch only finds the pod template, which a CronJob nests one level deeper in its job
    // template. Kinds without a template take the default branch, where the lookup yields null and
    // pod_spec_refs returns at once.
    switch (tag) {
      case ResourceKind::Pod: pod(object, id, ns); break;
      case ResourceKind::CronJob:
        pod_spec_refs(id, ns, at(object, {"spec", "jobTemplate", "spec", "template", "spec"}), true);
        break;
      default: pod_spec_refs(id, ns, at(object, {"spec", "template", "spec"}), true);
    }
    switch (tag) {
      case ResourceKind::ServiceAccount: service_account(object, id, ns); break;
      case ResourceKind::Ingress: ingress(object, id, ns); break;
      case ResourceKind::Service: selected_pods(object, id, ns, SelectorShape::Plain, Selects); break;
      case ResourceKind::EndpointSlice: endpoint_slice(object, id, ns); break;
      case ResourceKind::PodDisruptionBudget: selected_pods(object, id, ns, SelectorShape::Structured, Protects); break;
      case ResourceKind::PersistentVolumeClaim:
        claim(object, id, ns);
        storage(object, id, false);
        break;
      case ResourceKind::PersistentVolume: storage(object, id, true); break;
      case ResourceKind::HorizontalPodAutoscaler: {
        // The target is looked up in the autoscaler's own namespace. A kind that resource_kind_of
        // does not recognise gives no edge.
        const Json& target = at(object, {"spec", "scaleTargetRef"});
        if (auto kind = resource_kind_of(target))
          relate(id, reference_node(*kind, ns, text_or_empty(target, {"name"})), Scales);
        break;
      }
      default: break;
    }
  }

 private:
  void owners(const Json& object, const std::string& id, const std::string& ns) {
    for (const Json& reference : items_at(object, {"metadata", "ownerReferences"})) {
      const auto kind = resource_kind_of(reference);
      // A namespaced owner of an object without a namespace cannot be identified, so it is
      // skipped.
      if (!kind || (!kind_info(*kind).cluster_scoped && ns.empty())) continue;
      if (auto owner =
              add_guarded(reference_node(*kind, ns, text_or_empty(reference, {"name"})), string_at(reference, {"uid"})))
        edge(*owner, id, Owns);
    }
  }

  // The Node's edge points at the pod, while the service account's points away from it. Each named
  // container becomes a node of its own under the pod.
  void pod(const Json& object, const std::string& id, const std::string& ns) {
    if (auto node = string_at(object, {"spec", "nodeName"}))
      edge(insert(reference_node(ResourceKind::Node, {}, *node)), id, Runs);
    relate(id,
           reference_node(ResourceKind::ServiceAccount, ns,
                          string_at(object, {"spec", "serviceAccountName"}).value_or("default")),
           Uses);
    const Json& spec = at(object, {"spec"});
    for (const std::string_view list : kContainerLists)
      for (const Json& container : items_at(spec, {list})) {
        auto name = string_at(container, {"name"});
        if (!name) continue;
        // A container node shares the pod's kind, name and uid and differs only in ref.container,
        // so code that means the pod itself must test that field, as the walk does. It counts as
        // read because its data comes from the pod's object.
        RelationNode node = reference_node(ResourceKind::Pod, ns, text_or_empty(object, {"metadata", "name"}));
        node.ref.container = *name;
        node.uid = string_at(object, {"metadata", "uid"});
        node.read = true;
        node.detail =
            std::string(list) + std::string(kDot) + string_at(container, {"image"}).value_or(std::string(kDash));
        // Taken before the node is moved into relate on the next line.
        const std::string container_id = node_id(node);
        relate(id, std::move(node), Contains);
        // Wraps the container in a small spec under containers, whichever list it came from, with
        // just the volumes it mounts. Image pull secrets are left out and stay with the pod, whose
        // whole spec is read after the loop.
        pod_spec_refs(container_id, ns,
                      Json{{"containers", Json::array({container})}, {"volumes", mounted(spec, container)}}, false);
      }
    pod_spec_refs(id, ns, spec, true);
  }

  // The pod's volumes the container mounts or uses as devices, in the pod's order.
  static Json mounted(const Json& spec, const Json& container) {
    Json out = Json::array();
    for (const Json& volume : items_at(spec, {"volumes"})) {
      const Json& name = at(volume, {"name"});
      const auto names_it = [&](std::string_view list) {
        for (const Json& mount : items_at(container, {list}))
          if (same_json(at(mount, {"name"}), name)) return true;
        return false;
      };
      if (names_it("volumeMounts") || names_it("volumeDevices")) out.push_back(volume);
    }
    return out;
  }

  void service_account(const Json& object, const std::string& id, const std::string& ns) {
    for (const std::string_view list : {"imagePullSecrets", "secrets"})
      for (const Json& secret : items_at(object, {list}))
        relate(id, reference_node(ResourceKind::Secret, ns, text_or_empty(secret, {"name"})), Uses);
  }

  void ingress(const Json& object, const std::string& id, const std::string& ns) {
    // The pointers lead into the object or to the static null of at(), so they stay valid through
    // the loop below; a null backend simply has no service name.
    std::vector<const Json*> backends{&at(object, {"spec", "defaultBackend"})};
    for (const Json& rule : items_at(object, {"spec", "rules"}))
      for (const Json& path : items_at(rule, {"http", "paths"})) backends.push_back(&at(path, {"backend"}));
    for (const Json* backend : backends) {
      // The nested service.name is tried first, then the flat serviceName of older Ingress API
      // versions.
      auto name = string_at(*backend, {"service", "name"});
      if (!name) name = string_at(*backend, {"serviceName"});
      if (name) relate(id, reference_node(ResourceKind::Service, ns, *name), Routes);
    }
    for (const Json& tls : items_at(object, {"spec", "tls"}))
      relate_named(id, ResourceKind::Secret, ns, tls, {"secretName"}, Uses);
  }

  // Only pods in the list can match, as their labels are needed. The shape tells a Service's plain
  // label map from the structured selector of a PodDisruptionBudget.
  void selected_pods(const Json& object, const std::string& id, const std::string& ns, SelectorShape shape,
                     RelationKind kind) {
    const auto pods = pods_by_namespace_.find(ns);
    if (pods == pods_by_namespace_.end()) return;
    const Json& selector = at(object, {"spec", "selector"});
    for (const std::size_t i : pods->second) {
      const Json& pod = objects_[i].second;
      if (selector_matches(selector, at(pod, {"metadata", "labels"}), shape))
        relate(id, reference_node(ResourceKind::Pod, ns, text_or_empty(pod, {"metadata", "name"})), kind);
    }
  }

  void endpoint_slice(const Json& object, const std::string& id, const std::string& ns) {
    // The label name is a single key, dots and slash included. The edge runs from Service to slice
    // and the ones below from slice to target, so traffic reads in one direction.
    if (auto service = string_at(object, {"metadata", "labels", "kubernetes.io/service-name"}))
      edge(insert(reference_node(ResourceKind::Service, ns, *service)), id, Routes);
    for (const Json& endpoint : items_at(object, {"endpoints"})) {
      const Json& target = at(endpoint, {"targetRef"});
      const auto kind = resource_kind_of(target);
      if (!kind) continue;
      if (auto to = add_guarded(
              reference_node(*kind, string_at(target, {"namespace"}).value_or(ns), text_or_empty(target, {"name"})),
              string_at(target, {"uid"})))
        edge(id, *to, Routes);
    }
  }

  // The claim's volumeName is checked against the volume's claimRef if that volume was read. Claim
  // shop/data naming pv-1 gets no edge when pv-1 refers to shop/old. A volume that is not in the
  // list, or has no claimRef, leaves the claim's word standing.
  void claim(const Json& object, const std::string& id, const std::string& ns) {
    const auto volume = string_at(object, {"spec", "volumeName"});
    if (!volume) return;
    bool bound = true;
    for (const auto& [tag, listed] : objects_) {
      if (tag != ResourceKind::PersistentVolume || string_at(listed, {"metadata", "name"}) != volume) continue;
      const Json& claim_ref = at(listed, {"spec", "claimRef"});
      if (!claim_ref.is_null()) {
        const auto uid = string_at(claim_ref, {"uid"});
        const auto own_uid = string_at(object, {"metadata", "uid"});
        // The uids are compared only when both sides have one.
        bound = string_at(claim_ref, {"name"}) == string_at(object, {"metadata", "name"}) &&
                string_at(claim_ref, {"namespace"}) == std::optional(ns) && (!uid || !own_uid || uid == own_uid);
      }
      break;
    }
    if (bound) relate(id, reference_node(ResourceKind::PersistentVolume, {}, *volume), Binds);
  }

  // Both claims and volumes name their class at the same path; only a volume goes on to its
  // claimRef. That edge also runs from claim to volume, the same direction as in claim().
  void storage(const Json& object, const std::string& id, bool volume) {
    relate_named(id, ResourceKind::StorageClass, {}, object, {"spec", "storageClassName"}, Uses);
    if (!volume) return;
    const Json& claim_ref = at(object, {"spec", "claimRef"});
    const auto name = string_at(claim_ref, {"name"});
    const auto ns = string_at(claim_ref, {"namespace"});
    if (!name || !ns) return;
    if (auto claim =
            add_guarded(reference_node(ResourceKind::PersistentVolumeClaim, *ns, *name), string_at(claim_ref, {"uid"})))
      edge(*claim, id, Binds);
  }

  RelationGraph& graph_;
  const std::vector<TaggedObject>& objects_;
  std::unordered_map<std::string, std::vector<std::size_t>> pods_by_namespace_;
};

// Why a node was reached, which decides the edges that may be followed from it and whether along
// or against their direction.
enum class ReachMode : std::uint8_t { Downstream, Owners, Dependencies, Inbound, Users };

// These kinds are mostly pointed at by others, so starting from one of them needs the extra Users
// mode to find who depends on it.
bool is_config_or_storage(ResourceKind kind) {
  using enum ResourceKind;
  return kind == PersistentVolumeClaim || kind == ConfigMap || kind == Secret || kind == ServiceAccount ||
         kind == PersistentVolume || kind == StorageClass;
}

// Holds pointers to the graph's edges, so edges must not be added or erased until the walk is
// over. An edge is indexed under both its ends, as modes go either way.
class Walk {
 public:
  Walk(RelationGraph& graph, std::string focus) : graph_(graph), focus_(std::move(focus)) {
    for (const RelationEdge& e : graph_.edges) {
      by_node_[e.from].push_back(&e);
      by_node_[e.to].push_back(&e);
    }
  }

  // Can run once per instance, since it moves the result out. The focus must be a node of the
  // graph, or at() throws.
  std::unordered_set<std::string> run() {
    included_.insert(focus_);
    queue_.emplace_back(focus_, ReachMode::Downstream);
    if (is_config_or_storage(graph_.nodes.at(focus_).ref.kind)) queue_.emplace_back(focus_, ReachMode::Users);
    while (!queue_.empty()) {
      auto [id, mode] = std::move(queue_.front());
      queue_.pop_front();
      // The key is the id plus a digit for the mode, so a node may be walked once in each mode and
      // cycles still end.
      if (!visited_.insert(id + '\n' + static_cast<char>('0' + static_cast<int>(mode))).second) continue;
      // Only nodes reached downstream also show their owners, dependencies and inbound links. From
      // a pod in focus the walk climbs to its ReplicaSet in Owners mode and does not come down
      // again to the sibling pods.
      if (mode == ReachMode::Downstream)
        for (const auto next : {ReachMode::Owners, ReachMode::Dependencies, ReachMode::Inbound})
          queue_.emplace_back(id, next);
      if (const auto edges = by_node_.find(id); edges != by_node_.end())
        for (const RelationEdge* e : edges->second) follow(id, mode, *e);
    }
    return std::move(included_);
  }

 private:
  // Gives the mode in which the other end is walked on, or nothing when this mode does not follow
  // the edge.
  std::optional<ReachMode> next_mode(const std::string& id, ReachMode mode, const RelationEdge& e,
                                     bool outgoing) const {
    const RelationKind k = e.kind;
    switch (mode) {
      case ReachMode::Downstream: {
        if (!outgoing) return std::nullopt;
        if (k == Owns || k == Selects || k == Routes || k == Scales || k == Protects) return ReachMode::Downstream;
        // A Node leads to its pods only when it is the focus; one met on the way, say as an
        // endpoint's target, would otherwise pull in its whole load.
        if (k == Runs && id == focus_) return ReachMode::Downstream;
        const RelationNode& node = graph_.nodes.at(id);
        // Followed from a pod to its containers, and from a Namespace only when that is the focus.
        if (k == Contains && !node.ref.container && (node.ref.kind == ResourceKind::Pod || id == focus_))
          return ReachMode::Downstream;
        return std::nullopt;
      }
      case ReachMode::Owners: return !outgoing && k == Owns ? std::optional(ReachMode::Owners) : std::nullopt;
      case ReachMode::Dependencies:
        return outgoing && (k == Uses || k == Mounts || k == Binds) ? std::optional(ReachMode::Dependencies)
                                                                    : std::nullopt;
      case ReachMode::Inbound:
        return !outgoing && (k == Selects || k == Routes || k == Scales || k == Protects)
                   ? std::optional(ReachMode::Inbound)
                   : std::nullopt;
      // Goes against the edges, straight through claims and volumes. From a StorageClass, a claim
      // that uses it stays in Users, and the pod mounting that claim is then walked Downstream.
      case ReachMode::Users: {
        if (outgoing || !(k == Uses || k == Mounts || k == Binds)) return std::nullopt;
        const ResourceKind other = graph_.nodes.at(e.from).ref.kind;
        return other == ResourceKind::PersistentVolumeClaim || other == ResourceKind::PersistentVolume
                   ? ReachMode::Users
                   : ReachMode::Downstream;
      }
    }
    return std::nullopt;
  }

  void follow(const std::string& id, ReachMode mode, const RelationEdge& e) {
    const bool outgoing = e.from == id;
    const std::string& other = outgoing ? e.to : e.from;
    const auto next = next_mode(id, mode, e, outgoing);
    // The Node that runs a pod, the Namespace that holds it and a container's Pod are shown
    // without being walked from.
    const bool shown_only = !next && !outgoing && (mode == ReachMode::Owners || mode == ReachMode::Inbound) &&
                            (e.kind == Runs || e.kind == Contains);
    if (!next && !shown_only) return;
    // Only new nodes count against the limit; those already in can still be walked in another
    // mode. As the queue is breadth first, nodes nearer the focus tend to take the room before
    // distant ones.
    if (!included_.contains(other)) {
      if (included_.size() >= kMaxRelationNodes) {
        graph_.limited = true;
        return;
      }
      included_.insert(other);
    }
    if (next) queue_.emplace_back(other, *next);
  }

  RelationGraph& graph_;
  std::string focus_;
  std::unordered_map<std::string, std::vector<const RelationEdge*>> by_node_;
  std::deque<std::pair<std::string, ReachMode>> queue_;
  // Holds id and mode pairs already walked, whereas included_ holds bare ids, among them nodes
  // that are shown but not walked from.
  std::unordered_set<std::string> visited_;
  std::unordered_set<std::string> included_;
};

}  // namespace

// The enumerator's value is the index, so the keys must keep the order of RelationKind. A kind
// added without a key here would give an empty view.
std::string_view relation_text_key(RelationKind kind) {
  constexpr std::array<std::string_view, kRelationKindCount> keys{
      "k8s.relation.owns",     "k8s.relation.selects", "k8s.relation.routes", "k8s.relation.runs",
      "k8s.relation.contains", "k8s.relation.uses",    "k8s.relation.mounts", "k8s.relation.binds",
      "k8s.relation.scales",   "k8s.relation.protects"};
  return keys[static_cast<std::size_t>(kind)];
}

RelationGraph extract_relations(const ResourceRef& focus, const std::vector<TaggedObject>& objects) {
  RelationGraph graph;
  Extractor extractor(graph, objects);
  // Makes sure the focus is in the graph even if its object is not in the list. A focus on a
  // container is turned into its pod.
  RelationNode placeholder;
  placeholder.ref = focus;
  placeholder.ref.container.reset();
  extractor.insert(std::move(placeholder));
  for (const auto& [tag, object] : objects) {
    auto name = string_at(object, {"metadata", "name"});
    if (!name || name->empty()) continue;
    RelationNode node = reference_node(tag, text_or_empty(object, {"metadata", "namespace"}), std::move(*name));
    node.uid = string_at(object, {"metadata", "uid"});
    node.status = resource_status(object, tag);
    node.read = true;
    extractor.insert(std::move(node));
  }
  // A separate pass, so that uid checks see the read nodes wherever they stand in the list.
  for (const auto& [tag, object] : objects) {
    const auto name = string_at(object, {"metadata", "name"});
    if (name && !name->empty()) extractor.relations_of(tag, object);
  }
  return graph;
}

RelationGraph build_relation_graph(const ResourceRef& focus, const std::vector<TaggedObject>& objects) {
  RelationGraph graph = extract_relations(focus, objects);
  // Must match the id of the placeholder inserted during extraction, which also drops the
  // container.
  ResourceRef bare = focus;
  bare.container.reset();
  const auto included = Walk(graph, k8s_resource_row_id(bare)).run();
  // Erasing starts only once the walk is done with its edge pointers. An edge between two kept
  // nodes stays even if the walk never followed it.
  std::erase_if(graph.nodes, [&](const auto& node) { return !included.contains(node.first); });
  std::erase_if(graph.edges,
                [&](const RelationEdge& e) { return !included.contains(e.from) || !included.contains(e.to); });
  return graph;
}

bool relation_objects_in_bounds(const std::vector<TaggedObject>& objects) {
  if (objects.size() > kMaxRelationObjects) return false;
  std::size_t bytes = 0;
  for (const auto& [tag, object] : objects) {
    // dump() throws on strings that are not valid UTF-8; such a list is reported as out of bounds
    // rather than letting the exception out.
    try {
      bytes += object.dump().size();
    } catch (const Json::exception&) {
      return false;
    }
    // Checked after each object, so a list that is too big stops being serialized as soon as it
    // passes the limit.
    if (bytes > kMaxRelationBytes) return false;
  }
  return true;
}

}  // namespace korvane::kubernetes
