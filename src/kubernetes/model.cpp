/*
 * Turns the raw output of a list command into cleaned JSON items, and those items into sorted rows
 * that can be searched. A page is decoded, brought to one shape and stripped of bulky metadata;
 * rows are then built item by item and sorted, and further sorted pages are merged in. The kind
 * table supplies the names and scope of each kind. Failures come back as values, and one bad item
 * fails its whole batch.
 */
#include "kubernetes/model.h"

#include <algorithm>

#include "base/unicode.h"
#include "kubernetes/json_read.h"
#include "kubernetes/status.h"

namespace korvane::kubernetes {
namespace {

// Indexed by the value of ResourceKind, so the rows must stay in the enum's order: Pod is 0, Node
// is 10. A surplus row won't compile, but a missing one leaves an empty entry at the end without
// an error.
constexpr std::array<KindInfo, kKindCount> kKinds{{
    {"Pod", "pods", "/api/v1", false},
    {"Deployment", "deployments", "/apis/apps/v1", false},
    {"StatefulSet", "statefulsets", "/apis/apps/v1", false},
    {"DaemonSet", "daemonsets", "/apis/apps/v1", false},
    {"ReplicaSet", "replicasets", "/apis/apps/v1", false},
    {"Service", "services", "/api/v1", false},
    {"Ingress", "ingresses", "/apis/networking.k8s.io/v1", false},
    {"Job", "jobs", "/apis/batch/v1", false},
    {"CronJob", "cronjobs", "/apis/batch/v1", false},
    {"PVC", "persistentvolumeclaims", "/api/v1", false},
    {"", "nodes", "/api/v1", true},
    {"Namespace", "namespaces", "/api/v1", true},
    {"ConfigMap", "configmaps", "/api/v1", false},
    {"Secret", "secrets", "/api/v1", false},
    {"ServiceAccount", "serviceaccounts", "/api/v1", false},
    {"PV", "persistentvolumes", "/api/v1", true},
    {"StorageClass", "storageclasses", "/apis/storage.k8s.io/v1", true},
    {"HPA", "horizontalpodautoscalers", "/apis/autoscaling/v2", false},
    {"PDB", "poddisruptionbudgets", "/apis/policy/v1", false},
    {"EndpointSlice", "endpointslices", "/apis/discovery.k8s.io/v1", false},
}};

const Json* member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

// Stops with null at the first key that is missing or whose parent is not an object. The pointer
// leads into `value` and lasts only as long as that is left unchanged.
const Json* path(const Json& value, std::initializer_list<std::string_view> keys) {
  const Json* at = &value;
  for (const auto key : keys)
    if (!(at = member(*at, key))) return nullptr;
  return at;
}

// A missing field and one of another type both read as empty, so callers need only test for empty.
std::string text_at(const Json& value, std::initializer_list<std::string_view> keys) {
  const Json* at = path(value, keys);
  return at && at->is_string() ? at->get<std::string>() : std::string();
}

// Gives "app=web, tier=front" in the order of the JSON. A value that isn't a string leaves its key
// with nothing after the equals sign.
std::string labels_text(const Json& item) {
  std::string out;
  if (const Json* labels = path(item, {"metadata", "labels"}); labels && labels->is_object())
    for (const auto& [key, value] : labels->items()) {
      if (!out.empty()) out += ", ";
      out += key + "=" + (value.is_string() ? value.get<std::string>() : std::string());
    }
  return out;
}

// Used for both the sort and the merge, which must agree on the order.
bool row_before(const ResourceRow& a, const ResourceRow& b) {
  if (a.namespace_ != b.namespace_) return a.namespace_ < b.namespace_;
  return a.name < b.name;
}

// The line breaks keep a search from matching across fields: name "web" and namespace "shop" are
// not found by "bsh".
std::string search_text_of(const ResourceRow& row) {
  std::string all = row.name + '\n' + row.namespace_ + '\n' + row.summary + '\n' + row.labels;
  if (row.status) all += '\n' + row.status->text;
  return base::unicode_lower(all);
}

void clean_item(Json& item) {
  if (!item.is_object()) return;
  const auto metadata = item.find("metadata");
  if (metadata == item.end() || !metadata->is_object()) return;
  metadata->erase("managedFields");
  // Looked up only after the erase above: ordered_json keeps its members in a vector, so erasing
  // one shifts the later ones and spoils iterators to them.
  if (const auto annotations = metadata->find("annotations");
      annotations != metadata->end() && annotations->is_object())
    annotations->erase("kubectl.kubernetes.io/last-applied-configuration");
}

}  // namespace

const KindInfo& kind_info(ResourceKind kind) {
  // No range check here; a number from outside has to go through kind_from_index first.
  return kKinds[static_cast<std::size_t>(kind)];
}

std::optional<ResourceKind> kind_from_index(std::uint64_t index) {
  // Checked before the cast, since the enum is one byte wide: 256 would otherwise wrap to 0 and
  // pass for Pod. 19 is the last index accepted.
  if (index >= kKindCount) return std::nullopt;
  return static_cast<ResourceKind>(index);
}

bool lists_metadata_only(ResourceKind kind) {
  return kind == ResourceKind::ConfigMap || kind == ResourceKind::Secret;
}

// Leaving Node out moves the later kinds up by one: Namespace is 11 in the enum but row 10 here. A
// row number is therefore not a kind's value.
const std::array<ResourceKind, kKindCount - 1>& kind_select_rows() {
  static const auto rows = [] {
    std::array<ResourceKind, kKindCount - 1> out{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < kKindCount; ++i)
      if (static_cast<ResourceKind>(i) != ResourceKind::Node) out[at++] = static_cast<ResourceKind>(i);
    return out;
  }();
  return rows;
}

std::expected<ListPage, QueryError> parse_list_page(std::string_view raw, ResourceKind kind) {
  auto text = decode_query_output(raw);
  if (!text) return std::unexpected(text.error());
  auto read = read_json_text(*text);
  if (!read) return std::unexpected(query_error::Message{std::move(read.error())});
  Json document = std::move(*read);
  // These kinds may arrive as a bare array of metadata objects. [{"name":"a"}] becomes
  // {"items":[{"metadata":{"name":"a"}}]}, so the code below handles a single shape.
  if (lists_metadata_only(kind) && document.is_array()) {
    Json items = Json::array();
    for (Json& element : document) items.push_back(Json{{"metadata", std::move(element)}});
    document = Json{{"items", std::move(items)}};
  }
  const auto items = document.is_object() ? document.find("items") : document.end();
  if (!document.is_object() || items == document.end() || !items->is_array())
    return std::unexpected(query_error::Message{"Missing Kubernetes items"});
  ListPage page;
  if (const Json* token = path(document, {"metadata", "continue"}); token && !token->is_null()) {
    // A token of the wrong type is an error; read as empty, it would look the same as a page
    // without a token.
    if (!token->is_string()) return std::unexpected(query_error::Message{incomplete_text()});
    page.continue_token = token->get<std::string>();
  }
  page.resource_version = text_at(document, {"metadata", "resourceVersion"});
  // Takes the array out of the document without copying it. get_ref throws on any other type, so
  // the is_array check above has to come first.
  page.items = std::move(items->get_ref<Json::array_t&>());
  for (Json& item : page.items) clean_item(item);
  // Measured on the text before cleaning, so it can be well above what the items still hold.
  page.size = text->size();
  return page;
}

std::expected<ResourceRow, std::string> resource_row_from_item(const Json& item, ResourceKind kind) {
  ResourceRow row;
  row.kind = kind;
  row.name = text_at(item, {"metadata", "name"});
  if (row.name.empty()) return std::unexpected("Missing resource name");
  row.namespace_ = text_at(item, {"metadata", "namespace"});
  // Only kinds marked cluster_scoped, such as Node, may lack a namespace.
  if (row.namespace_.empty() && !kind_info(kind).cluster_scoped) return std::unexpected("Missing resource namespace");
  row.labels = labels_text(item);
  row.summary = summary_line(item, kind);
  row.status = resource_status(item, kind);
  // Comes last because it is built from the fields filled in above; changing one of them later
  // leaves this text out of date.
  row.search_text = search_text_of(row);
  return row;
}

std::expected<std::vector<ResourceRow>, std::string> rows_from_items(const std::vector<Json>& items,
                                                                     ResourceKind kind) {
  std::vector<ResourceRow> rows;
  rows.reserve(items.size());
  for (const Json& item : items) {
    auto row = resource_row_from_item(item, kind);
    if (!row) return std::unexpected(std::move(row.error()));
    rows.push_back(std::move(*row));
  }
  std::ranges::stable_sort(rows, row_before);
  return rows;
}

void merge_rows(std::vector<ResourceRow>& rows, std::vector<ResourceRow> page) {
  // Kept as an offset because the insert may reallocate and invalidate iterators. With rows a, c
  // and page b, d it is 2, and the merge of both halves gives a, b, c, d.
  const auto middle = static_cast<std::ptrdiff_t>(rows.size());
  rows.insert(rows.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
  std::inplace_merge(rows.begin(), rows.begin() + middle, rows.end(), row_before);
}

// Keeps the order of the items. One without a name fails the whole call, so a partial list is
// never returned.
std::expected<std::vector<std::string>, std::string> namespace_names(const std::vector<Json>& items) {
  std::vector<std::string> names;
  names.reserve(items.size());
  for (const Json& item : items) {
    std::string name = text_at(item, {"metadata", "name"});
    if (name.empty()) return std::unexpected(incomplete_text());
    names.push_back(std::move(name));
  }
  return names;
}

// Lower-cases with the same function as the rows' search text, so " Web " becomes "web" and
// matches a row named "WEB".
std::string search_needle(std::string_view query) {
  return base::unicode_lower(base::trim_unicode_white(query));
}

bool resource_matches_search(const ResourceRow& row, std::string_view needle) {
  // An empty needle, as from a blank query, matches every row. The needle must come from
  // search_needle: "Web" as typed can't be found in lower-cased text.
  return needle.empty() || row.search_text.find(needle) != std::string::npos;
}

}  // namespace korvane::kubernetes
