/*
 * Builds label and value rows from one Kubernetes object held as Json, then picks and orders them
 * for one section of the view. overview_properties pushes the general rows first and appends what
 * key_properties returns; a Node goes through node_rows instead. The helpers append to one vector
 * passed by reference, so the order of calls is the order of rows. An absent field or one of an
 * unexpected type usually adds no row, though a few rows are pushed regardless.
 * overview_section_rows works later on finished rows and knows them by label_key alone.
 */
#include "kubernetes/properties.h"

#include <algorithm>
#include <array>

#include "kubernetes/format.h"
#include "kubernetes/relations_load.h"
#include "kubernetes/status.h"

namespace korvane::kubernetes {
namespace {

using Rows = std::vector<ResourceProperty>;
using Path = std::initializer_list<std::string_view>;

// A new time row that goes through push_scalar must be listed here, or its raw text such as
// 2024-05-01T10:00:00Z is shown. k8s.created isn't listed because its row is formatted where it is
// pushed.
bool is_time_key(std::string_view key) {
  return key == "k8s.started" || key == "k8s.completed" || key == "k8s.last_schedule";
}

// Takes the result of json_at directly, so callers need no null check: a missing field, or a value
// scalar_text can't turn into text, adds no row. Numbers and booleans pass as well as strings, so
// spec.suspend set to false gives "false".
void push_scalar(Rows& rows, std::string_view key, const Json* value) {
  if (!value) return;
  auto text = scalar_text(*value);
  if (!text) return;
  rows.push_back({std::string(key), is_time_key(key) ? format_k8s_time(*text) : std::move(*text)});
}

void push_lines(Rows& rows, std::string_view key, const std::vector<std::string>& lines, std::string_view glue = "\n") {
  if (lines.empty()) return;
  std::string value;
  // The separator depends on whether value already holds text, not on the index. Leading empty
  // lines therefore leave no trace: "" and "a" give "a", where join would keep the separator in
  // front.
  for (const auto& line : lines) value += (value.empty() ? "" : std::string(glue)) + line;
  rows.push_back({std::string(key), std::move(value)});
}

// Separates by index, so empty parts keep their place. An empty list gives an empty string, which
// overview_properties tests before it pushes a row.
std::string join(const std::vector<std::string>& parts, std::string_view glue) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(glue) : "") + parts[i];
  return out;
}

// Null stands for both a missing path and a value of another type, so callers can loop over the
// result without a type check. An empty array is returned as it is.
const Json* array_at(const Json& value, Path keys) {
  const Json* at = json_at(value, keys);
  return at && at->is_array() ? at : nullptr;
}

// Both callers check is_object first. A label value that isn't a string is written as empty, so
// {"app":"web","x":1} gives "app=web, x=".
std::string labels_joined(const Json& labels) {
  std::vector<std::string> items;
  for (const auto& [key, value] : labels.items())
    items.push_back(key + "=" + (value.is_string() ? value.get<std::string>() : std::string()));
  return join(items, ", ");
}

// Stricter than push_scalar: the value must be a non-empty string. A pod count stored as the
// number 110 gives no row, while the string "110" does.
void push_nonempty(Rows& rows, std::string_view key, const Json& object, Path path, bool as_time = false) {
  const Json* value = json_at(object, path);
  if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) return;
  const auto& text = value->get_ref<const std::string&>();
  rows.push_back({std::string(key), as_time ? format_k8s_time(text) : text});
}

// Gives the complete list for a Node without key_properties, so labels and conditions follow their
// own rules here. Even a Json value that isn't an object yields one row, the empty
// k8s.node_addresses.
Rows node_rows(const Json& node) {
  Rows rows;
  push_nonempty(rows, "k8s.name", node, {"metadata", "name"});
  push_nonempty(rows, "k8s.created", node, {"metadata", "creationTimestamp"}, true);
  push_nonempty(rows, "k8s.cpu_capacity", node, {"status", "capacity", "cpu"});
  push_nonempty(rows, "k8s.cpu_allocatable", node, {"status", "allocatable", "cpu"});
  // Memory needs its own loop because it is converted: "16000000Ki" becomes "15.26 G". The first
  // entry spells out std::pair because the element type can't be deduced from a bare brace list.
  for (const auto& [key, field] :
       {std::pair{"k8s.memory_capacity", "capacity"}, {"k8s.memory_allocatable", "allocatable"}})
    if (const Json* m = json_at(node, {"status", field, "memory"});
        m && m->is_string() && !m->get<std::string>().empty())
      rows.push_back({key, format_memory_gib(m->get<std::string>())});
  push_nonempty(rows, "k8s.pod_capacity", node, {"status", "allocatable", "pods"});
  push_nonempty(rows, "k8s.node_os", node, {"status", "nodeInfo", "osImage"});
  push_nonempty(rows, "k8s.node_arch", node, {"status", "nodeInfo", "architecture"});
  push_nonempty(rows, "k8s.node_kernel", node, {"status", "nodeInfo", "kernelVersion"});
  push_nonempty(rows, "k8s.node_kubelet", node, {"status", "nodeInfo", "kubeletVersion"});
  push_nonempty(rows, "k8s.node_runtime", node, {"status", "nodeInfo", "containerRuntimeVersion"});
  std::vector<std::string> addresses;
  if (const Json* list = array_at(node, {"status", "addresses"}))
    for (const Json& a : *list) {
      const Json *type = json_at(a, {"type"}), *address = json_at(a, {"address"});
      if (type && type->is_string() && address && address->is_string())
        addresses.push_back(type->get<std::string>() + ": " + address->get<std::string>());
    }
  // Pushed even when no address was found, so the key is present with an empty value.
  rows.push_back({"k8s.node_addresses", join(addresses, "\n")});
  // An empty labels object still gives a row here, with an empty value; overview_properties drops
  // it for the other kinds.
  if (const Json* labels = json_at(node, {"metadata", "labels"}); labels && labels->is_object())
    rows.push_back({"k8s.labels", labels_joined(*labels)});
  if (const Json* conditions = array_at(node, {"status", "conditions"})) {
    std::vector<std::string> lines;
    // The separator is written even without a message, so such a condition reads "Ready=True · ".
    // Entries with missing fields are kept too; key_properties differs on both points.
    for (const Json& c : *conditions)
      lines.push_back(text_of(c, {"type"}) + "=" + text_of(c, {"status"}) + std::string(kDot) +
                      text_of(c, {"message"}));
    rows.push_back({"k8s.node_conditions", join(lines, "\n")});
  }
  // The emptiness check is needed because join on no items gives an empty string, which would
  // become a blank row.
  if (const Json* taints = array_at(node, {"spec", "taints"}); taints && !taints->empty()) {
    std::vector<std::string> items;
    // A taint without a value keeps its equals sign: key gpu with effect NoSchedule reads
    // "gpu=:NoSchedule".
    for (const Json& t : *taints)
      items.push_back(text_of(t, {"key"}) + "=" + text_of(t, {"value"}) + ":" + text_of(t, {"effect"}));
    rows.push_back({"k8s.node_taints", join(items, ", ")});
  }
  return rows;
}

// Gives resource and port lines something before the colon when the name is missing or not a
// string. An empty name is kept as it stands.
std::string name_or_dash(const Json& container) {
  const Json* name = json_at(container, {"name"});
  return name && name->is_string() ? name->get<std::string>() : std::string(kDash);
}

// Kubernetes takes an omitted protocol as TCP for container ports and service ports alike, so both
// use this default.
std::string protocol_of(const Json& entry) {
  const Json* protocol = json_at(entry, {"protocol"});
  return protocol && protocol->is_string() ? protocol->get<std::string>() : "TCP";
}

// Dumps JSON notation, so the number 80 gives "80" but a string would keep its quotes. A null
// pointer gives the text "null", which saves the port lines a check.
std::string json_text(const Json* value) {
  return value ? value->dump() : "null";
}

// The argument which is "requests" or "limits". A container app with cpu "250m" and memory "512Mi"
// gives "app: cpu=250m, memory=0.50 G". Containers without a readable entry give no line, so the
// result can be shorter than the container list.
std::vector<std::string> resources_lines(const Json& containers, std::string_view which) {
  std::vector<std::string> lines;
  for (const Json& c : containers) {
    const Json* entries = json_at(c, {"resources", which});
    if (!entries || !entries->is_object()) continue;
    std::vector<std::string> parts;
    for (const auto& [key, value] : entries->items())
      if (auto text = scalar_text(value))
        parts.push_back(key + "=" + (key == "memory" ? format_memory_gib(*text) : *text));
    if (!parts.empty()) lines.push_back(name_or_dash(c) + ": " + join(parts, ", "));
  }
  return lines;
}

// spec is what pod_spec found and may be null. Without a containers array nothing is added, not
// even the service account. object is passed as well because the container statuses lie in its
// status, outside the pod spec.
void pod_template_rows(Rows& rows, const Json& object, const Json* spec) {
  const Json* containers = spec ? array_at(*spec, {"containers"}) : nullptr;
  if (!containers) return;
  push_scalar(rows, "k8s.service_account", json_at(*spec, {"serviceAccountName"}));
  if (const Json* statuses = array_at(object, {"status", "containerStatuses"})) {
    std::uint64_t ready = 0, restarts = 0;
    bool any_restart = false;
    for (const Json& s : *statuses) {
      const Json* r = json_at(s, {"ready"});
      // The condition is added as 0 or 1, so a missing or non-boolean ready counts as not ready.
      ready += r && r->is_boolean() && r->get<bool>();
      if (auto count = count_at(s, {"restartCount"})) {
        restarts += *count;
        // Tells a count of 0 from no count at all: the first gives the row "0", the second gives
        // no row.
        any_restart = true;
      }
    }
    // The total comes from the spec, not from the statuses, so a container that has no status yet
    // still counts. Two containers with a single ready status give "1/2".
    rows.push_back({"k8s.ready_containers", std::to_string(ready) + "/" + std::to_string(containers->size())});
    if (any_restart) rows.push_back({"k8s.restarts", std::to_string(restarts)});
  }
  push_lines(rows, "k8s.resource_requests", resources_lines(*containers, "requests"));
  push_lines(rows, "k8s.resource_limits", resources_lines(*containers, "limits"));
  std::vector<std::string> ports;
  // The container name is repeated for each port, so equal ports of two containers stay apart, as
  // in "app: 80/TCP" and "app: 53/UDP" on separate lines.
  for (const Json& c : *containers)
    if (const Json* list = array_at(c, {"ports"}))
      for (const Json& p : *list)
        ports.push_back(name_or_dash(c) + ": " + json_text(json_at(p, {"containerPort"})) + "/" + protocol_of(p));
  push_lines(rows, "k8s.ports", ports);
}

// A DaemonSet counts scheduled nodes and has no spec.replicas, so its branch maps other status
// fields to the same row keys. A missing count gives no row rather than a zero.
void workload_rows(Rows& rows, const Json& o, ResourceKind kind) {
  if (kind == ResourceKind::DaemonSet) {
    push_scalar(rows, "k8s.desired_replicas", json_at(o, {"status", "desiredNumberScheduled"}));
    push_scalar(rows, "k8s.ready_replicas", json_at(o, {"status", "numberReady"}));
    push_scalar(rows, "k8s.updated_replicas", json_at(o, {"status", "updatedNumberScheduled"}));
    push_scalar(rows, "k8s.available_replicas", json_at(o, {"status", "numberAvailable"}));
  } else {
    push_scalar(rows, "k8s.desired_replicas", json_at(o, {"spec", "replicas"}));
    push_scalar(rows, "k8s.ready_replicas", json_at(o, {"status", "readyReplicas"}));
    push_scalar(rows, "k8s.updated_replicas", json_at(o, {"status", "updatedReplicas"}));
    push_scalar(rows, "k8s.available_replicas", json_at(o, {"status", "availableReplicas"}));
  }
  push_scalar(rows, "k8s.unavailable_replicas", json_at(o, {"status", "unavailableReplicas"}));
  // A Deployment keeps this in spec.strategy, a StatefulSet or DaemonSet in spec.updateStrategy.
  // The presence of spec.strategy decides, so an empty object there gives no row even if
  // updateStrategy has a type.
  push_scalar(rows, "k8s.update_strategy",
              json_at(o, {"spec", "strategy"}) ? json_at(o, {"spec", "strategy", "type"})
                                               : json_at(o, {"spec", "updateStrategy", "type"}));
  push_scalar(rows, "k8s.min_ready_seconds", json_at(o, {"spec", "minReadySeconds"}));
}

// Port 443 with target web and node port 30443 gives "443/TCP → web · NodePort 30443". An entry
// without a readable targetPort gives no line.
std::vector<std::string> service_port_lines(const Json& o) {
  std::vector<std::string> lines;
  if (const Json* ports = array_at(o, {"spec", "ports"}))
    for (const Json& p : *ports) {
      const Json* target = json_at(p, {"targetPort"});
      auto target_text = target ? scalar_text(*target) : std::nullopt;
      if (!target_text) continue;
      std::string line = json_text(json_at(p, {"port"})) + "/" + protocol_of(p) + " \u2192 " + *target_text;
      if (const Json* node_port = json_at(p, {"nodePort"}))
        if (auto text = scalar_text(*node_port)) line += " \u00B7 NodePort " + *text;
      lines.push_back(std::move(line));
    }
  return lines;
}

std::vector<std::string> ingress_route_lines(const Json& o) {
  std::vector<std::string> lines;
  if (const Json* rules = array_at(o, {"spec", "rules"}))
    for (const Json& rule : *rules)
      if (const Json* paths = array_at(rule, {"http", "paths"}))
        for (const Json& p : *paths) {
          const Json* host = json_at(rule, {"host"});
          const Json* route = json_at(p, {"path"});
          const Json* service = json_at(p, {"backend", "service"});
          std::string port(kDash);
          // A numeric port wins over a named one. If neither can be read, or the backend has no
          // service, the port stays a dash.
          if (const Json* number = service ? json_at(*service, {"port", "number"}) : nullptr;
              number && number->is_number())
            port = number->dump();
          else if (service)
            if (const Json* name = json_at(*service, {"port", "name"}); name && name->is_string())
              port = name->get<std::string>();
          lines.push_back((host && host->is_string() ? host->get<std::string>() : "*") +
                          (route && route->is_string() ? route->get<std::string>() : "/") + " \u2192 " +
                          (service ? text_or_dash(*service, {"name"}) : std::string(kDash)) + ":" + port);
        }
  return lines;
}

// Adds the rows particular to one kind. A kind without a case, such as Secret, adds none, so a
// Secret's data isn't read here.
void kind_rows(Rows& rows, const Json& o, ResourceKind kind) {
  using K = ResourceKind;
  switch (kind) {
    case K::Pod:
      push_scalar(rows, "k8s.phase", json_at(o, {"status", "phase"}));
      push_scalar(rows, "k8s.qos", json_at(o, {"status", "qosClass"}));
      push_scalar(rows, "k8s.started", json_at(o, {"status", "startTime"}));
      push_scalar(rows, "k8s.priority_class", json_at(o, {"spec", "priorityClassName"}));
      break;
    case K::Deployment:
    case K::StatefulSet:
    case K::ReplicaSet:
    case K::DaemonSet: workload_rows(rows, o, kind); break;
    case K::Service:
      push_scalar(rows, "k8s.service_type", json_at(o, {"spec", "type"}));
      push_scalar(rows, "k8s.external_name", json_at(o, {"spec", "externalName"}));
      push_scalar(rows, "k8s.external_traffic_policy", json_at(o, {"spec", "externalTrafficPolicy"}));
      push_lines(rows, "k8s.ports", service_port_lines(o));
      break;
    case K::Ingress:
      push_scalar(rows, "k8s.ingress_class", json_at(o, {"spec", "ingressClassName"}));
      push_lines(rows, "k8s.routes", ingress_route_lines(o));
      break;
    case K::Job:
      push_scalar(rows, "k8s.completions", json_at(o, {"spec", "completions"}));
      push_scalar(rows, "k8s.parallelism", json_at(o, {"spec", "parallelism"}));
      push_scalar(rows, "k8s.active_pods", json_at(o, {"status", "active"}));
      push_scalar(rows, "k8s.succeeded_pods", json_at(o, {"status", "succeeded"}));
      push_scalar(rows, "k8s.failed_pods", json_at(o, {"status", "failed"}));
      push_scalar(rows, "k8s.backoff_limit", json_at(o, {"spec", "backoffLimit"}));
      push_scalar(rows, "k8s.started", json_at(o, {"status", "startTime"}));
      push_scalar(rows, "k8s.completed", json_at(o, {"status", "completionTime"}));
      break;
    case K::CronJob:
      push_scalar(rows, "k8s.schedule", json_at(o, {"spec", "schedule"}));
      push_scalar(rows, "k8s.time_zone", json_at(o, {"spec", "timeZone"}));
      push_scalar(rows, "k8s.suspended", json_at(o, {"spec", "suspend"}));
      push_scalar(rows, "k8s.concurrency_policy", json_at(o, {"spec", "concurrencyPolicy"}));
      push_scalar(rows, "k8s.last_schedule", json_at(o, {"status", "lastScheduleTime"}));
      break;
    case K::PersistentVolumeClaim:
    // A claim and a volume can share one list because a field that one of them lacks adds no row:
    // volumeName belongs to the claim, the reclaim policy to the volume.
    case K::PersistentVolume: {
      push_scalar(rows, "k8s.phase", json_at(o, {"status", "phase"}));
      push_scalar(rows, "k8s.storage_class", json_at(o, {"spec", "storageClassName"}));
      push_scalar(rows, "k8s.volume", json_at(o, {"spec", "volumeName"}));
      push_scalar(rows, "k8s.storage_requested", json_at(o, {"spec", "resources", "requests", "storage"}));
      // A volume states its capacity in spec. A claim reports it in status once bound, and it can
      // be larger than the size requested.
      push_scalar(rows, "k8s.storage_capacity",
                  kind == K::PersistentVolume ? json_at(o, {"spec", "capacity", "storage"})
                                              : json_at(o, {"status", "capacity", "storage"}));
      push_scalar(rows, "k8s.reclaim_policy", json_at(o, {"spec", "persistentVolumeReclaimPolicy"}));
      push_scalar(rows, "k8s.volume_mode", json_at(o, {"spec", "volumeMode"}));
      std::vector<std::string> modes;
      if (const Json* list = array_at(o, {"spec", "accessModes"}))
        for (const Json& m : *list)
          if (auto text = scalar_text(m)) modes.push_back(std::move(*text));
      push_lines(rows, "k8s.access_modes", modes);
      break;
    }
    case K::ConfigMap: {
      push_scalar(rows, "k8s.immutable", json_at(o, {"immutable"}));
      std::vector<std::string> keys;
      // Collects key names and leaves the values out, with the names from data ahead of those from
      // binaryData.
      for (const auto* field : {"data", "binaryData"})
        if (const Json* map = json_at(o, {field}); map && map->is_object())
          for (const auto& [key, value] : map->items())
            if (!key.empty()) keys.push_back(key);
      push_lines(rows, "k8s.config_keys", keys);
      break;
    }
    case K::HorizontalPodAutoscaler:
      push_scalar(rows, "k8s.min_replicas", json_at(o, {"spec", "minReplicas"}));
      push_scalar(rows, "k8s.max_replicas", json_at(o, {"spec", "maxReplicas"}));
      push_scalar(rows, "k8s.current_replicas", json_at(o, {"status", "currentReplicas"}));
      push_scalar(rows, "k8s.desired_replicas", json_at(o, {"status", "desiredReplicas"}));
      // Pushed without a check, so an autoscaler without a target still shows a dash on both sides
      // of the slash.
      rows.push_back({"k8s.scale_target", text_or_dash(o, {"spec", "scaleTargetRef", "kind"}) + " / " +
                                              text_or_dash(o, {"spec", "scaleTargetRef", "name"})});
      break;
    default: break;
  }
}

}  // namespace

// Rows come in the order template, kind, selector, conditions. overview_section_rows sorts stably,
// so this order still shows among rows of equal rank.
std::vector<ResourceProperty> key_properties(const Json& object, ResourceKind kind) {
  Rows rows;
  pod_template_rows(rows, object, pod_spec(object, kind));
  kind_rows(rows, object, kind);
  // The selector as kubectl takes it: labels and expressions, one query.
  if (auto selector = selector_query(object, kind)) rows.push_back({"k8s.selector", std::move(*selector)});
  std::vector<std::string> conditions;
  if (const Json* list = array_at(object, {"status", "conditions"}))
    for (const Json& c : *list) {
      const Json *type = json_at(c, {"type"}), *status = json_at(c, {"status"});
      // An entry needs a string type and status to be listed, so {"type":"X"} gives no line.
      if (!type || !type->is_string() || !status || !status->is_string()) continue;
      std::string line = type->get<std::string>() + "=" + status->get<std::string>();
      // The separator comes with the message, so a condition with an empty message reads
      // "Scheduled=True" and nothing more.
      if (const auto message = text_of(c, {"message"}); !message.empty()) line += std::string(kDot) + message;
      conditions.push_back(std::move(line));
    }
  push_lines(rows, "k8s.conditions", conditions);
  return rows;
}

std::vector<ResourceProperty> overview_properties(const Json& o, ResourceKind kind) {
  if (kind == ResourceKind::Node) return node_rows(o);
  Rows rows;
  rows.push_back({"k8s.summary", summary_line(o, kind)});
  push_nonempty(rows, "k8s.name", o, {"metadata", "name"});
  push_nonempty(rows, "k8s.namespace", o, {"metadata", "namespace"});
  push_nonempty(rows, "k8s.pod_ip", o, {"status", "podIP"});
  push_nonempty(rows, "k8s.host_ip", o, {"status", "hostIP"});
  // A headless Service has the text None here, which is non-empty and so gets a row.
  push_nonempty(rows, "k8s.cluster_ip", o, {"spec", "clusterIP"});
  push_nonempty(rows, "k8s.node", o, {"spec", "nodeName"});
  std::vector<std::string> external;
  if (const Json* list = array_at(o, {"status", "loadBalancer", "ingress"}))
    for (const Json& e : *list) {
      if (const Json* ip = json_at(e, {"ip"}); ip && ip->is_string())
        external.push_back(ip->get<std::string>());
      else if (const Json* host = json_at(e, {"hostname"}); host && host->is_string())
        external.push_back(host->get<std::string>());
    }
  if (auto text = join(external, ", "); !text.empty()) rows.push_back({"k8s.external_ip", std::move(text)});
  // Unlike push_nonempty, this accepts an empty timestamp and pushes a row with an empty value for
  // it.
  if (const Json* created = json_at(o, {"metadata", "creationTimestamp"}); created && created->is_string())
    rows.push_back({"k8s.created", format_k8s_time(created->get<std::string>())});
  if (const Json* labels = json_at(o, {"metadata", "labels"}); labels && labels->is_object())
    if (auto text = labels_joined(*labels); !text.empty()) rows.push_back({"k8s.labels", std::move(text)});
  // Init and ephemeral containers are included here, after the regular ones, whereas the ready
  // count, resources and ports cover the containers list alone.
  std::vector<std::string> images;
  if (const Json* spec = pod_spec(o, kind))
    for (const auto* field : {"containers", "initContainers", "ephemeralContainers"})
      if (const Json* list = array_at(*spec, {field}))
        for (const Json& c : *list) images.push_back(text_of(c, {"name"}) + ": " + text_of(c, {"image"}));
  if (auto text = join(images, "\n"); !text.empty()) rows.push_back({"k8s.images", std::move(text)});
  // The temporary vector lives until the loop ends, so its rows can be moved out instead of
  // copied.
  for (auto& row : key_properties(o, kind)) rows.push_back(std::move(row));
  return rows;
}

int overview_row_rank(std::string_view key) {
  // The array size must match the number of entries: with fewer entries the rest would hold an
  // empty key and rank 0. Order within a rank comes from the rows, not from this table.
  constexpr std::array<std::pair<std::string_view, int>, 16> ranks{{
      {"k8s.pod", 0},
      {"k8s.restarts", 0},
      {"k8s.ready_replicas", 0},
      {"k8s.ready_containers", 0},
      {"k8s.desired_replicas", 0},
      {"k8s.node", 1},
      {"k8s.pod_ip", 1},
      {"k8s.resource_limits", 1},
      {"k8s.resource_requests", 1},
      {"k8s.ports", 2},
      {"k8s.phase", 2},
      {"k8s.images", 2},
      {"k8s.update_strategy", 2},
      {"k8s.summary", 9},
      {"k8s.conditions", 9},
      {"k8s.node_conditions", 9},
  }};
  for (const auto& [k, rank] : ranks)
    if (k == key) return rank;
  // Unlisted keys fall between the entries ranked 2 and those ranked 9, so a new row shows after
  // the images but before the summary and conditions.
  return 3;
}

std::vector<ResourceProperty> overview_section_rows(const std::vector<ResourceProperty>& rows, OverviewSection section,
                                                    bool show_all) {
  // A row belongs to the metadata section exactly when its key is here, so no row appears in both
  // sections. k8s.labels is also in secondary, which hides it from that section until show_all is
  // set.
  constexpr std::array<std::string_view, 4> metadata{"k8s.name", "k8s.labels", "k8s.created", "k8s.namespace"};
  constexpr std::array<std::string_view, 4> secondary{"k8s.labels", "k8s.summary", "k8s.conditions",
                                                      "k8s.node_conditions"};
  std::vector<ResourceProperty> out;
  for (const auto& row : rows) {
    const bool is_metadata = std::ranges::find(metadata, row.label_key) != metadata.end();
    if (is_metadata != (section == OverviewSection::Metadata)) continue;
    if (!show_all && std::ranges::find(secondary, row.label_key) != secondary.end()) continue;
    out.push_back(row);
  }
  if (section == OverviewSection::KeyProperties) {
    std::ranges::stable_sort(out, {}, [](const ResourceProperty& r) { return overview_row_rank(r.label_key); });
    // The cut must follow the sort, so that it drops the rows ranked last. Done earlier, it could
    // lose a late row of rank 0 such as k8s.ready_containers.
    if (!show_all && out.size() > 8) out.resize(8);
  }
  return out;
}

}  // namespace korvane::kubernetes
