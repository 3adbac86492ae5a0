/*
 * Builds the kubectl commands that ask for usage figures, and turns the replies into samples,
 * percentages and text. parse_usage checks that the reply is about the wanted object, then takes
 * the used amounts from the reply and the totals from the object itself: a node's capacity or the
 * limits of a pod's containers. A figure that is missing or unusable stays an empty optional all
 * the way through, so it ends as a dash or is left out instead of appearing as zero.
 */
#include "kubernetes/metrics.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "kubernetes/format.h"
#include "kubernetes/object.h"
#include "kubernetes/status.h"

namespace korvane::kubernetes {
namespace {

bool is_text(const Json* value, std::string_view want) {
  return value && value->is_string() && value->get_ref<const std::string&>() == want;
}

std::optional<double> quantity_at(const Json& value, std::initializer_list<std::string_view> keys) {
  const Json* found = json_at(value, keys);
  // Quantities are expected as strings; a bare JSON number yields none.
  if (!found || !found->is_string()) return std::nullopt;
  return parse_quantity(found->get_ref<const std::string&>());
}

// Used for totals, where zero would be a useless divisor. NaN fails the comparison too and becomes
// none.
std::optional<double> positive(std::optional<double> value) {
  return value && *value > 0 ? value : std::nullopt;
}

std::optional<std::uint64_t> nonzero(std::optional<std::uint64_t> value) {
  return value && *value != 0 ? value : std::nullopt;
}

std::optional<std::uint64_t> bytes_of(std::optional<double> value) {
  return value ? memory_bytes(*value) : std::nullopt;
}

// The sum of `part` over every entry; none as soon as one entry has none: a partial sum
// would read as a real, smaller figure.
template <class Part>
std::optional<double> sum_over(const std::vector<const Json*>& entries, Part part) {
  // Without entries the sum would be 0, which reads as a real figure; pod_usage therefore refuses
  // an empty selection before it gets here.
  double sum = 0;
  for (const Json* entry : entries) {
    const auto value = part(*entry);
    if (!value) return std::nullopt;
    sum += *value;
  }
  return sum;
}

// Usage and limits come from different documents, so the container's name in the usage entry is
// what finds its spec in the pod. A limit of zero counts as no limit.
std::optional<double> limit_of(const Json& pod, const Json& entry, std::string_view resource) {
  const Json* name = json_at(entry, {"name"});
  if (!name || !name->is_string()) return std::nullopt;
  const Json* spec = find_container(pod, name->get_ref<const std::string&>());
  if (!spec) return std::nullopt;
  return positive(quantity_at(*spec, {"resources", "limits", resource}));
}

UsageResult node_usage(const Json& answer, const Json& node) {
  UsageSample sample;
  sample.cpu_used = quantity_at(answer, {"usage", "cpu"});
  sample.memory_used = bytes_of(quantity_at(answer, {"usage", "memory"}));
  sample.cpu_total = positive(quantity_at(node, {"status", "capacity", "cpu"}));
  sample.memory_total = nonzero(bytes_of(quantity_at(node, {"status", "capacity", "memory"})));
  return sample;
}

UsageResult pod_usage(const Json& answer, const ResourceRef& ref, const Json& pod) {
  const Json* containers = json_at(answer, {"containers"});
  // Pod names repeat across namespaces, so the namespace is checked here in addition to the name
  // that parse_usage has compared.
  if (!is_text(json_at(answer, {"metadata", "namespace"}), ref.namespace_) || !containers || !containers->is_array())
    return std::unexpected(incomplete_text());
  std::vector<const Json*> taken;
  // Without a chosen container all of them are taken. The pointers refer into `answer`, which
  // outlives them.
  for (const Json& entry : *containers)
    if (!ref.container || is_text(json_at(entry, {"name"}), *ref.container)) taken.push_back(&entry);
  if (taken.empty()) return std::unexpected(incomplete_text());
  UsageSample sample;
  sample.cpu_used = sum_over(taken, [](const Json& e) { return quantity_at(e, {"usage", "cpu"}); });
  sample.memory_used = bytes_of(sum_over(taken, [](const Json& e) { return quantity_at(e, {"usage", "memory"}); }));
  // One container without a limit leaves the pod without a total: usage of 0.1 and 0.2 with limits
  // of 0.5 and none gives 0.3 used and no total, shown as "0.300".
  sample.cpu_total = sum_over(taken, [&](const Json& e) { return limit_of(pod, e, "cpu"); });
  sample.memory_total = bytes_of(sum_over(taken, [&](const Json& e) { return limit_of(pod, e, "memory"); }));
  return sample;
}

// A whole number as the answer wrote it: no sign, fraction or exponent, within 64 bits.
std::optional<std::uint64_t> whole_number_at(const Json& value, std::initializer_list<std::string_view> keys) {
  const Json* found = json_at(value, keys);
  // The JSON parser stores negative numbers as signed, and fractions, exponents and integers
  // beyond 64 bits as floating point, so this single test refuses them all.
  if (!found || !found->is_number_unsigned()) return std::nullopt;
  return found->get<std::uint64_t>();
}

}  // namespace

std::optional<float> usage_percent(std::optional<double> used, std::optional<double> total) {
  // Written as a negated comparison so that a NaN total is refused as well. The result is not
  // capped: 3 used of 2 gives 150.
  if (!used || !total || !(*total > 0)) return std::nullopt;
  return static_cast<float>(*used / *total * 100.0);
}

std::optional<float> filesystem_percent(const FilesystemUsage& usage) {
  // Divides without a test, so the capacity must not be zero; parse_node_filesystem returns no
  // usage with a zero capacity.
  return static_cast<float>(usage.used) / static_cast<float>(usage.capacity) * 100.0f;
}

std::string cpu_amount_text(const UsageSample& sample) {
  if (!sample.cpu_used) return std::string(kDash);
  char text[96];
  // A use of 0.25 reads "0.250 / 2.000" with a total of 2, and "0.250" without one.
  if (sample.cpu_total)
    std::snprintf(text, sizeof text, "%.3f / %.3f", *sample.cpu_used, *sample.cpu_total);
  else
    std::snprintf(text, sizeof text, "%.3f", *sample.cpu_used);
  return text;
}

std::string memory_amount_text(const UsageSample& sample) {
  if (!sample.memory_used) return std::string(kDash);
  std::string text = format_gib(static_cast<double>(*sample.memory_used));
  if (sample.memory_total) text += " / " + format_gib(static_cast<double>(*sample.memory_total));
  return text;
}

std::optional<std::string> metrics_command(std::string_view context, const ResourceRef& ref, bool summary) {
  std::string path;
  // Only nodes have a summary; a pod asked for one falls through to no command, as do all other
  // kinds.
  if (ref.kind == ResourceKind::Pod && !summary)
    path = "/apis/metrics.k8s.io/v1beta1/namespaces/" + ref.namespace_ + "/pods/" + ref.name;
  else if (ref.kind == ResourceKind::Node)
    path = summary ? "/api/v1/nodes/" + ref.name + "/proxy/stats/summary"
                   : "/apis/metrics.k8s.io/v1beta1/nodes/" + ref.name;
  else
    return std::nullopt;
  return kubectl_context_prefix(context) + " get --raw=" + single_quote(path);
}

std::optional<std::uint64_t> memory_bytes(double value) {
  // The negated comparison also catches NaN. 2^64 is the first double that does not fit, and
  // converting it to a 64-bit integer would be undefined.
  if (!(value >= 0) || value >= 0x1p64) return std::nullopt;
  // Rounds halves up: 2.4 becomes 2 and 2.5 becomes 3.
  const double whole = std::floor(value + 0.5);
  if (whole >= 0x1p64) return std::nullopt;
  return static_cast<std::uint64_t>(whole);
}

UsageResult parse_usage(const QueryRun& run, const ResourceRef& ref, const Json& object) {
  auto answer = read_json_reply(run);
  if (!answer) return std::unexpected(std::move(answer.error()));
  // An answer about another object is never shown as this one's.
  if (!is_text(json_at(*answer, {"metadata", "name"}), ref.name)) return std::unexpected(incomplete_text());
  // Starts as an error, so kinds other than node and pod are refused without a branch of their
  // own.
  UsageResult result = std::unexpected(incomplete_text());
  if (ref.kind == ResourceKind::Node)
    result = node_usage(*answer, object);
  else if (ref.kind == ResourceKind::Pod)
    result = pod_usage(*answer, ref, object);
  // One used figure is enough for a sample; totals alone say nothing about usage.
  if (result && !result->cpu_used && !result->memory_used) return std::unexpected(incomplete_text());
  return result;
}

FilesystemResult parse_node_filesystem(const QueryRun& run, std::string_view node) {
  auto answer = read_json_reply(run);
  if (!answer) return std::unexpected(std::move(answer.error()));
  const auto capacity = whole_number_at(*answer, {"node", "fs", "capacityBytes"});
  const auto used = whole_number_at(*answer, {"node", "fs", "usedBytes"});
  // Zero bytes used is a valid answer, whereas a zero capacity is refused because
  // filesystem_percent divides by it.
  if (!is_text(json_at(*answer, {"node", "nodeName"}), node) || !capacity || *capacity == 0 || !used)
    return std::unexpected(incomplete_text());
  return FilesystemUsage{*used, *capacity};
}

}  // namespace korvane::kubernetes
