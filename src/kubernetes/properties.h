#pragma once

// The Overview's labelled rows of one resource: a Node's own list, every other kind's
// summary, metadata, network and images followed by the rows of its kind.

#include <string>
#include <vector>

#include "kubernetes/model.h"

namespace korvane::kubernetes {

struct ResourceProperty {
  std::string label_key;  // "k8s.name"
  std::string value;      // several values joined by ", " or line breaks
  bool operator==(const ResourceProperty&) const = default;
};

std::vector<ResourceProperty> overview_properties(const Json& object, ResourceKind kind);
std::vector<ResourceProperty> key_properties(const Json& object, ResourceKind kind);
enum class OverviewSection { KeyProperties, Metadata };
// The rows one box of the Details tab shows: the metadata box's in list order; the key
// properties by rank (stable), at most 8 unless every property is shown. Labels, the
// summary and the conditions show only with every property.
std::vector<ResourceProperty> overview_section_rows(const std::vector<ResourceProperty>& rows, OverviewSection section,
                                                    bool show_all);
int overview_row_rank(std::string_view label_key);

}  // namespace korvane::kubernetes
