/*
 * Answers questions about Kubernetes objects held as JSON: what kind one is, whether a selector
 * picks a set of labels, and whether one object owns another. The kind tests rest on one table of
 * names, read by kind_name and searched by parse_resource_kind; resource_kind_of adds the API
 * group to that, and is_owned_by uses it on each owner reference. selector_matches checks the
 * labels itself and leaves each structured expression to expression_holds. The functions keep no
 * state, and the names they return as views point to constant text.
 */
#include "kubernetes/relations_match.h"

#include <array>

#include "kubernetes/format.h"

namespace korvane::kubernetes {
namespace {

// Indexed by the value of ResourceKind, so the order must be that of the enum. A name too few
// would still compile and leave an empty one at the end.
constexpr std::array<std::string_view, kKindCount> kKindNames{"Pod",
                                                              "Deployment",
                                                              "StatefulSet",
                                                              "DaemonSet",
                                                              "ReplicaSet",
                                                              "Service",
                                                              "Ingress",
                                                              "Job",
                                                              "CronJob",
                                                              "PersistentVolumeClaim",
                                                              "Node",
                                                              "Namespace",
                                                              "ConfigMap",
                                                              "Secret",
                                                              "ServiceAccount",
                                                              "PersistentVolume",
                                                              "StorageClass",
                                                              "HorizontalPodAutoscaler",
                                                              "PodDisruptionBudget",
                                                              "EndpointSlice"};

}  // namespace

// parse_resource_kind compares against these too, so a label changed here also changes which names
// are accepted as input.
std::string_view kind_short_label(ResourceKind kind) {
  switch (kind) {
    case ResourceKind::PersistentVolumeClaim: return "PVC";
    case ResourceKind::PersistentVolume: return "PV";
    case ResourceKind::HorizontalPodAutoscaler: return "HPA";
    case ResourceKind::PodDisruptionBudget: return "PDB";
    default: return kind_name(kind);
  }
}

namespace {

// "" for the core group: "/api/v1" gives "", "/apis/apps/v1" gives "apps".
std::string_view api_group(ResourceKind kind) {
  std::string_view path = kind_info(kind).group_path;
  if (!path.starts_with("/apis/")) return {};
  // Six is the length of "/apis/". What is left of the example is "apps/v1", cut at its slash
  // below; with no slash the rest is taken whole.
  path.remove_prefix(6);
  return path.substr(0, path.find('/'));
}

bool has_key(const Json& labels, const std::string& key) {
  return labels.is_object() && labels.contains(key);
}

// False also when the label is absent. NotIn negates this result, so labels without the key
// satisfy it, as they do in Kubernetes.
bool value_in(const Json& labels, const std::string& key, const Json& values) {
  if (!has_key(labels, key) || !values.is_array()) return false;
  const Json& have = labels.at(key);
  for (const Json& v : values)
    if (same_json(v, have)) return true;
  return false;
}

// An unreadable key or an operator not spelled exactly as below fails the expression, and with it
// the whole selector.
bool expression_holds(const Json& labels, const Json& expression) {
  const Json* key = json_at(expression, {"key"});
  const Json* op = json_at(expression, {"operator"});
  if (!key || !key->is_string() || !op || !op->is_string()) return false;
  const std::string& name = key->get_ref<const std::string&>();
  const std::string& how = op->get_ref<const std::string&>();
  const Json* values = json_at(expression, {"values"});
  // Needs a name of its own because `list` may refer to it until the function returns. Being no
  // array, it makes In fail and NotIn hold.
  const Json no_values;
  const Json& list = values ? *values : no_values;
  if (how == "In") return value_in(labels, name, list);
  if (how == "NotIn") return !value_in(labels, name, list);
  if (how == "Exists") return has_key(labels, name);
  if (how == "DoesNotExist") return !has_key(labels, name);
  return false;
}

const Json& member_or_null(const Json& value, std::initializer_list<std::string_view> keys) {
  static const Json null_value;
  const Json* found = json_at(value, keys);
  return found ? *found : null_value;
}

}  // namespace

std::string_view kind_name(ResourceKind kind) {
  return kKindNames[static_cast<std::size_t>(kind)];
}

// The comparison is exact, so "persistentvolumeclaim" is not found. The cast relies on the enum's
// values running from 0 without gaps.
std::optional<ResourceKind> parse_resource_kind(std::string_view name) {
  for (std::size_t i = 0; i < kKindCount; ++i) {
    const auto kind = static_cast<ResourceKind>(i);
    if (name == kind_short_label(kind) || name == kind_name(kind)) return kind;
  }
  return std::nullopt;
}

std::optional<ResourceKind> resource_kind_of(const Json& value) {
  const Json* kind_text = json_at(value, {"kind"});
  if (!value.is_object() || !kind_text || !kind_text->is_string()) return std::nullopt;
  const auto kind = parse_resource_kind(kind_text->get_ref<const std::string&>());
  if (!kind) return std::nullopt;
  const Json* version = json_at(value, {"apiVersion"});
  // Without a usable apiVersion the name alone decides, which lets short owner references through.
  if (!version || !version->is_string()) return kind;
  const std::string& text = version->get_ref<const std::string&>();
  const std::size_t slash = text.find('/');
  // Cut from a view because text.substr would return a temporary string, leaving `group` to point
  // at freed memory. "apps/v1" gives "apps", and "v1" has no slash and gives the empty core group.
  const std::string_view group =
      slash == std::string::npos ? std::string_view() : std::string_view(text).substr(0, slash);
  // Only the group counts and not the version, so a Deployment given as "v1" is turned down while
  // any version under "apps" passes.
  if (group != api_group(*kind)) return std::nullopt;
  return kind;
}

bool selector_matches(const Json& selector, const Json& labels, SelectorShape shape) {
  // A missing selector selects nothing in either shape, unlike an empty structured one, which
  // passes every test below and selects everything.
  if (!selector.is_object()) return false;
  const Json& label_part = shape == SelectorShape::Structured ? member_or_null(selector, {"matchLabels"}) : selector;
  const bool empty = !label_part.is_object() || label_part.empty();
  if (empty && shape == SelectorShape::Plain) return false;
  // Every label asked for must be present with an equal JSON value: the number 1 does not match
  // the string "1". Extra labels on the object do no harm.
  if (!empty)
    for (const auto& [name, value] : label_part.items())
      if (!labels.is_object() || !labels.contains(name) || !same_json(labels.at(name), value)) return false;
  if (shape == SelectorShape::Plain) return true;
  const Json& expressions = member_or_null(selector, {"matchExpressions"});
  if (expressions.is_array())
    for (const Json& expression : expressions)
      if (!expression_holds(labels, expression)) return false;
  return true;
}

bool is_owned_by(const Json& object, ResourceKind owner_kind, const Json& owner) {
  // Names are unique only within a namespace, so a reference that fits by name proves nothing
  // across two of them.
  if (!same_json(member_or_null(object, {"metadata", "namespace"}), member_or_null(owner, {"metadata", "namespace"})))
    return false;
  const Json& references = member_or_null(object, {"metadata", "ownerReferences"});
  if (!references.is_array()) return false;
  const Json& owner_name = member_or_null(owner, {"metadata", "name"});
  const Json& owner_uid = member_or_null(owner, {"metadata", "uid"});
  for (const Json& reference : references) {
    // A kind that is not recognised comes back as no value, which is unequal to every kind and so
    // is skipped too.
    if (resource_kind_of(reference) != owner_kind) continue;
    if (!same_json(member_or_null(reference, {"name"}), owner_name)) continue;
    const Json& uid = member_or_null(reference, {"uid"});
    // The uid tells an owner from an earlier one of the same name, but it can only decide when
    // both sides have it. If either lacks one, kind and name are enough; if they differ, the next
    // reference is tried.
    if (!uid.is_string() || !owner_uid.is_string() || uid == owner_uid) return true;
  }
  return false;
}

// Takes the ownerReferences array itself, not the object that holds it.
bool has_restartable_controller(const Json& owner_references) {
  if (!owner_references.is_array()) return false;
  // Compared as text because ReplicationController is not in kKindNames, so resource_kind_of would
  // not recognise it.
  constexpr std::array<std::string_view, 5> controllers{"Job", "DaemonSet", "ReplicaSet", "StatefulSet",
                                                        "ReplicationController"};
  for (const Json& reference : owner_references) {
    const Json& controller = member_or_null(reference, {"controller"});
    const Json& kind = member_or_null(reference, {"kind"});
    // An owner that is not marked as the controller does not count, whatever its kind.
    if (!controller.is_boolean() || !controller.get<bool>() || !kind.is_string()) continue;
    if (std::ranges::find(controllers, kind.get_ref<const std::string&>()) != controllers.end()) return true;
  }
  return false;
}

}  // namespace korvane::kubernetes
