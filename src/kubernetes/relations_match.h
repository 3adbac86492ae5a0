#pragma once

// The tests the relation graph, the related pods and the edits share over objects already
// read: which kind an object or a reference denotes, whether a label selector selects a
// set of labels, and whether an object names an owner in its owner references. A missing
// or mistyped field makes a test come out negative; none of them fails.

#include <optional>
#include <string_view>

#include "kubernetes/model.h"

namespace korvane::kubernetes {

// "PersistentVolumeClaim" and the other three long names as well as their short labels.
std::optional<ResourceKind> parse_resource_kind(std::string_view name);
std::string_view kind_name(ResourceKind kind);
// "PVC", "PV", "HPA", "PDB"; the kind name for the others.
std::string_view kind_short_label(ResourceKind kind);
// By "kind", and by "apiVersion"'s group when there is one.
std::optional<ResourceKind> resource_kind_of(const Json& value);

enum class SelectorShape : bool { Plain, Structured };
// A Service's selector is plain (an empty one selects nothing); a PodDisruptionBudget's is
// structured (matchLabels and matchExpressions; an empty one selects everything).
bool selector_matches(const Json& selector, const Json& labels, SelectorShape shape);

bool is_owned_by(const Json& object, ResourceKind owner_kind, const Json& owner);
// A controller reference to a kind that recreates its pods.
bool has_restartable_controller(const Json& owner_references);

}  // namespace korvane::kubernetes
