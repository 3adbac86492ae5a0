#pragma once

// The pods listed under a workload, Service or disruption budget in its Details tab: those
// its selector picks that it (a Deployment through its ReplicaSets) owns, or for a Service
// and a disruption budget those the selector picks. Worked out over objects already read.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kubernetes/commands.h"
#include "kubernetes/listing.h"
#include "kubernetes/model.h"
#include "kubernetes/relations.h"

namespace korvane::kubernetes {

// The label selector of the pod listing; none for a kind that selects no pods or a selector
// the query cannot say.
std::optional<std::string> related_pods_selector(const Json& own, ResourceKind kind);

// What a read lists, in order: a Deployment's ReplicaSets by its selector, then the pods.
std::vector<ListScope> related_pod_listings(const ResourceRef& ref, std::string_view context,
                                            const std::string& selector);

// `objects` holds the resource's own object and, for a Deployment, its listed ReplicaSets;
// a failed pod listing comes back unchanged. The rows are sorted by namespace, then name.
std::expected<std::vector<ResourceRow>, std::string> related_pods_of(const ListingResult& pods,
                                                                     std::vector<TaggedObject> objects,
                                                                     const ResourceRef& ref);

}  // namespace korvane::kubernetes
