#pragma once

// A resource described in a few words: its status in a tone, the one-line summary, and a
// pod's containers by name.

#include <optional>
#include <string>
#include <vector>

#include "kubernetes/model.h"

namespace korvane::kubernetes {

enum StatusTone : std::uint8_t { Healthy = 0, Warning = 1, Error = 2, Neutral = 3 };

// None for the kinds that have no status rule.
std::optional<RowStatus> resource_status(const Json& object, ResourceKind kind);
std::string summary_line(const Json& object, ResourceKind kind);
// spec.containers, then initContainers, then ephemeralContainers.
std::vector<std::string> container_names(const Json& pod);
const Json* find_container(const Json& pod, std::string_view name);
// The pod template of a resource: a Pod's spec, a CronJob's job template's, every other kind's template.
const Json* pod_spec(const Json& object, ResourceKind kind);

}  // namespace korvane::kubernetes
