#pragma once

// The resource kinds the Kubernetes tool knows, one page of list output parsed into its
// objects, and the rows of the resource list made from them.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kubernetes/query.h"

namespace korvane::kubernetes {

using Json = nlohmann::ordered_json;

enum class ResourceKind : std::uint8_t {
  Pod,
  Deployment,
  StatefulSet,
  DaemonSet,
  ReplicaSet,
  Service,
  Ingress,
  Job,
  CronJob,
  PersistentVolumeClaim,
  Node,
  Namespace,
  ConfigMap,
  Secret,
  ServiceAccount,
  PersistentVolume,
  StorageClass,
  HorizontalPodAutoscaler,
  PodDisruptionBudget,
  EndpointSlice,
};
inline constexpr std::size_t kKindCount = 20;

struct KindInfo {
  std::string_view label;  // in the kind select; empty for Node, which it does not offer
  std::string_view plural;
  std::string_view group_path;
  bool cluster_scoped = false;
};
const KindInfo& kind_info(ResourceKind kind);
std::optional<ResourceKind> kind_from_index(std::uint64_t index);
// ConfigMaps and Secrets are listed by their metadata alone, through kubectl's own listing.
bool lists_metadata_only(ResourceKind kind);

// The kind select's nineteen rows (every kind but Node) in table order.
const std::array<ResourceKind, kKindCount - 1>& kind_select_rows();

struct ListPage {
  std::vector<Json> items;
  std::string continue_token;
  std::string resource_version;
  std::size_t size = 0;  // bytes of decoded JSON
};

// The raw output of a list command, decoded and cleaned of managed fields and the
// last-applied annotation (they are large and never shown).
std::expected<ListPage, QueryError> parse_list_page(std::string_view raw, ResourceKind kind);

struct RowStatus {
  std::string text;
  std::uint8_t tone = 3;  // 0 success, 1 warning, 2 danger, 3 neutral
  bool operator==(const RowStatus&) const = default;
};

struct ResourceRow {
  std::string name;
  std::string namespace_;
  std::string summary;
  std::string labels;
  std::optional<RowStatus> status;
  ResourceKind kind = ResourceKind::Pod;
  std::string search_text;  // lower-cased name, namespace, summary, labels and status, once per row
};

std::expected<ResourceRow, std::string> resource_row_from_item(const Json& item, ResourceKind kind);
// Sorted by namespace, then name, byte-wise and stable.
std::expected<std::vector<ResourceRow>, std::string> rows_from_items(const std::vector<Json>& items, ResourceKind kind);
// Merges `page` (sorted) into the sorted `rows`; rows already there stay before equal ones.
void merge_rows(std::vector<ResourceRow>& rows, std::vector<ResourceRow> page);
std::expected<std::vector<std::string>, std::string> namespace_names(const std::vector<Json>& items);

// The search text trimmed and lower-cased, as resource_matches_search compares it.
std::string search_needle(std::string_view query);
bool resource_matches_search(const ResourceRow& row, std::string_view needle);

}  // namespace korvane::kubernetes
