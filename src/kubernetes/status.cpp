/*
 * Turns a Kubernetes object's JSON into the short status with its tone and the summary line that a
 * list shows. resource_status and summary_line choose by kind and pass the object to the helpers
 * above them, which check a field's presence and type before reading it and put a default in place
 * of a missing one. A pod's summary takes its first word from resource_status, so the two texts
 * agree. The last three functions find containers and pod specs inside an object and return names
 * or pointers into it.
 */
#include "kubernetes/status.h"

#include <array>

#include "terminal/translate.h"
#include "kubernetes/format.h"

namespace korvane::kubernetes {
namespace {

std::string fraction(std::uint64_t have, std::uint64_t want) {
  return std::to_string(have) + "/" + std::to_string(want);
}

// Falling short is a Warning and never an Error: 2/3 warns, 3/3 is Healthy, and so is 0/0, a
// workload scaled down to nothing.
RowStatus ready_of(std::uint64_t ready, std::uint64_t want) {
  return {fraction(ready, want), ready < want ? Warning : Healthy};
}

// The type is checked first because get<bool> throws on another type. A missing field and the
// string "true" both count as false.
bool is_true(const Json* value) {
  return value && value->is_boolean() && value->get<bool>();
}

// Init containers are asked first because the others wait for them. If an init container waits
// with ImagePullBackOff and the main one with PodInitializing, the result is ImagePullBackOff,
// which names the cause.
std::optional<std::string> first_waiting_reason(const Json& pod) {
  for (const auto* field : {"initContainerStatuses", "containerStatuses"}) {
    const Json* statuses = json_at(pod, {"status", field});
    // A pod without init containers may lack the first list, so the search goes on to the second.
    if (!statuses || !statuses->is_array()) continue;
    for (const Json& s : *statuses)
      if (const Json* reason = json_at(s, {"state", "waiting", "reason"}); reason && reason->is_string())
        return reason->get<std::string>();
  }
  return std::nullopt;
}

bool all_containers_ready(const Json& pod) {
  const Json* statuses = json_at(pod, {"status", "containerStatuses"});
  // An empty list must not pass as "all ready", which the loop below would otherwise conclude.
  if (!statuses || !statuses->is_array() || statuses->empty()) return false;
  for (const Json& s : *statuses)
    if (!is_true(json_at(s, {"ready"}))) return false;
  // A container may not have reported yet: with two in the spec and one ready status, the pod is
  // not ready. Without a list in the spec, the statuses alone decide.
  const Json* containers = json_at(pod, {"spec", "containers"});
  return !containers || !containers->is_array() || containers->size() == statuses->size();
}

// The first source that has a word wins: deletion, a container's waiting reason, then the phase.
// The reason goes before the phase because a pod can be in phase Running while a container keeps
// crashing; it then reads CrashLoopBackOff with tone Error.
RowStatus pod_status(const Json& pod) {
  std::string word;
  if (const Json* deleting = json_at(pod, {"metadata", "deletionTimestamp"}); deleting && deleting->is_string())
    word = "Terminating";
  else if (auto reason = first_waiting_reason(pod))
    word = std::move(*reason);
  else if (const Json* phase = json_at(pod, {"status", "phase"}); phase && phase->is_string())
    word = phase->get<std::string>();
  else
    word = "Unknown";
  // The words here are matched exactly. A reason in neither list is still shown, but with the
  // Neutral tone, as is "Unknown".
  constexpr std::array<std::string_view, 4> warning{"Pending", "Terminating", "PodInitializing", "ContainerCreating"};
  constexpr std::array<std::string_view, 5> error{"Failed", "CrashLoopBackOff", "ImagePullBackOff", "ErrImagePull",
                                                  "CreateContainerConfigError"};
  StatusTone tone = Neutral;
  // Running is the one word whose tone needs a second look: it is Healthy only when each container
  // is ready.
  if (word == "Succeeded")
    tone = Healthy;
  else if (word == "Running")
    tone = all_containers_ready(pod) ? Healthy : Warning;
  else if (std::ranges::find(warning, word) != warning.end())
    tone = Warning;
  else if (std::ranges::find(error, word) != error.end())
    tone = Error;
  return {word, tone};
}

// Condition values are the strings "True", "False" and "Unknown", not booleans. A Failed condition
// counts only with "True".
bool job_failed(const Json& job) {
  const Json* conditions = json_at(job, {"status", "conditions"});
  if (!conditions || !conditions->is_array()) return false;
  for (const Json& c : *conditions)
    if (text_of(c, {"type"}) == "Failed" && text_of(c, {"status"}) == "True") return true;
  return false;
}

RowStatus node_status(const Json& node) {
  if (const Json* conditions = json_at(node, {"status", "conditions"}); conditions && conditions->is_array())
    for (const Json& c : *conditions)
      if (const Json* type = json_at(c, {"type"}); type && type->is_string() && *type == "Ready") {
        // Leaves the loop for the NotReady below, so "Unknown", which a node gets when it stops
        // reporting, is treated like "False".
        if (text_of(c, {"status"}) != "True") break;
        // Asked only once the node is known to be ready; a cordoned node that is down shows
        // NotReady.
        if (is_true(json_at(node, {"spec", "unschedulable"}))) return {"SchedulingDisabled", Warning};
        return {"Ready", Healthy};
      }
  // Also the answer for a node with no conditions or without a Ready one.
  return {"NotReady", Warning};
}

// A phase other than these three keeps its word and gets the Neutral tone.
RowStatus phase_status(const Json& claim) {
  const Json* phase = json_at(claim, {"status", "phase"});
  const std::string word = phase && phase->is_string() ? phase->get<std::string>() : "Unknown";
  const StatusTone tone = word == "Bound" ? Healthy : word == "Pending" ? Warning : word == "Lost" ? Error : Neutral;
  return {word, tone};
}

// An absent readyReplicas means zero, and absent spec.replicas means one, the API's default. A
// DaemonSet has no replicas field and takes its target from the status. An empty object thus gives
// 0/1, or 0/0 for a DaemonSet. resource_status uses the same defaults, and the two must change
// together.
std::string replicas_text(const Json& object, ResourceKind kind) {
  if (kind == ResourceKind::DaemonSet)
    return fraction(count_at(object, {"status", "numberReady"}).value_or(0),
                    count_at(object, {"status", "desiredNumberScheduled"}).value_or(0));
  return fraction(count_at(object, {"status", "readyReplicas"}).value_or(0),
                  count_at(object, {"spec", "replicas"}).value_or(1));
}

// The total comes from the spec and the ready count from the statuses, so containers that have not
// reported are still counted. Two containers, one of them ready, with 3 and 1 restarts give 1/2
// and 4. Restarts of init containers are not included.
std::string pod_summary(const Json& pod) {
  const auto status = resource_status(pod, ResourceKind::Pod);
  std::uint64_t ready = 0, restarts = 0, containers = 0;
  if (const Json* statuses = json_at(pod, {"status", "containerStatuses"}); statuses && statuses->is_array())
    for (const Json& s : *statuses) {
      // The bool adds 0 or 1.
      ready += is_true(json_at(s, {"ready"}));
      restarts += count_at(s, {"restartCount"}).value_or(0);
    }
  if (const Json* list = json_at(pod, {"spec", "containers"}); list && list->is_array()) containers = list->size();
  return (status ? status->text : "Unknown") + std::string(kDot) + fraction(ready, containers) + " \u00B7 \u21BB " +
         std::to_string(restarts) + std::string(kDot) + text_or_dash(pod, {"spec", "nodeName"});
}

// Ports are joined like "80/TCP, 53/UDP". TCP is the API's default where the protocol is absent.
std::string service_summary(const Json& service) {
  std::string ports;
  if (const Json* list = json_at(service, {"spec", "ports"}); list && list->is_array())
    for (const Json& p : *list) {
      if (!ports.empty()) ports += ", ";
      const Json* protocol = json_at(p, {"protocol"});
      ports += std::to_string(count_at(p, {"port"}).value_or(0)) + "/" +
               (protocol && protocol->is_string() ? protocol->get<std::string>() : "TCP");
    }
  return text_or_dash(service, {"spec", "type"}) + std::string(kDot) + text_or_dash(service, {"spec", "clusterIP"}) +
         std::string(kDot) + ports;
}

std::string node_summary(const Json& node) {
  const Json* memory = json_at(node, {"status", "capacity", "memory"});
  std::string address(kDash);
  if (const Json* list = json_at(node, {"status", "addresses"}); list && list->is_array())
    for (const Json& a : *list)
      if (const Json* type = json_at(a, {"type"}); type && type->is_string() && *type == "InternalIP") {
        address = text_or_dash(a, {"address"});
        // The first InternalIP wins; a node with two address families can list more than one.
        break;
      }
  return "CPU " + text_or_dash(node, {"status", "capacity", "cpu"}) + std::string(kDot) +
         (memory && memory->is_string() ? format_memory_gib(memory->get<std::string>()) : std::string(kDash)) +
         std::string(kDot) + address;
}

}  // namespace

// Deletion is checked before the kind, so a ConfigMap, which otherwise has no status, also shows
// that it is going away. An empty timestamp does not count.
std::optional<RowStatus> resource_status(const Json& object, ResourceKind kind) {
  if (const Json* deleting = json_at(object, {"metadata", "deletionTimestamp"});
      deleting && deleting->is_string() && !deleting->get<std::string>().empty())
    return RowStatus{terminal::tr("k8s.terminating"), Warning};
  switch (kind) {
    case ResourceKind::Pod: return pod_status(object);
    case ResourceKind::Deployment:
    case ResourceKind::StatefulSet:
    case ResourceKind::ReplicaSet:
      return ready_of(count_at(object, {"status", "readyReplicas"}).value_or(0),
                      count_at(object, {"spec", "replicas"}).value_or(1));
    case ResourceKind::DaemonSet:
      return ready_of(count_at(object, {"status", "numberReady"}).value_or(0),
                      count_at(object, {"status", "desiredNumberScheduled"}).value_or(0));
    case ResourceKind::Job: {
      // The failure goes first because the count alone cannot show it: a failed Job at 0/1 would
      // look like one that is still running.
      if (job_failed(object)) return RowStatus{"Failed", Error};
      return ready_of(count_at(object, {"status", "succeeded"}).value_or(0),
                      count_at(object, {"spec", "completions"}).value_or(1));
    }
    case ResourceKind::PersistentVolumeClaim: return phase_status(object);
    case ResourceKind::Node: return node_status(object);
    // No value means the kind has no status to show, which is different from an unknown one.
    default: return std::nullopt;
  }
}

// Unlike resource_status, this gives a text for each kind; those without a case of their own show
// their phase or a dash.
std::string summary_line(const Json& object, ResourceKind kind) {
  switch (kind) {
    case ResourceKind::Pod: return pod_summary(object);
    case ResourceKind::Deployment:
    case ResourceKind::StatefulSet:
    case ResourceKind::ReplicaSet:
    case ResourceKind::DaemonSet: return replicas_text(object, kind);
    case ResourceKind::Service: return service_summary(object);
    // A rule without a host is skipped, so an Ingress with only such rules gives an empty text.
    case ResourceKind::Ingress: {
      std::string hosts;
      if (const Json* rules = json_at(object, {"spec", "rules"}); rules && rules->is_array())
        for (const Json& r : *rules)
          if (const Json* host = json_at(r, {"host"}); host && host->is_string())
            hosts += (hosts.empty() ? "" : ", ") + host->get<std::string>();
      return hosts;
    }
    // Reads like "0/1 · active 1 · failed 0"; the API may leave out counts of zero, hence the
    // defaults.
    case ResourceKind::Job:
      return fraction(count_at(object, {"status", "succeeded"}).value_or(0),
                      count_at(object, {"spec", "completions"}).value_or(1)) +
             " \u00B7 active " + std::to_string(count_at(object, {"status", "active"}).value_or(0)) +
             " \u00B7 failed " + std::to_string(count_at(object, {"status", "failed"}).value_or(0));
    case ResourceKind::CronJob:
      return text_or_dash(object, {"spec", "schedule"}) + " \u00B7 suspend " +
             (is_true(json_at(object, {"spec", "suspend"})) ? "true" : "false");
    case ResourceKind::PersistentVolumeClaim:
      return text_or_dash(object, {"status", "phase"}) + std::string(kDot) +
             text_or_dash(object, {"status", "capacity", "storage"}) + std::string(kDot) +
             text_or_dash(object, {"spec", "storageClassName"});
    case ResourceKind::Node: return node_summary(object);
    default: return text_or_dash(object, {"status", "phase"});
  }
}

// Regular containers come first, so the front entry is one of them where the pod has any. Entries
// without a name are skipped, so a position here need not match the position in the spec.
std::vector<std::string> container_names(const Json& pod) {
  std::vector<std::string> names;
  for (const auto* field : {"containers", "initContainers", "ephemeralContainers"})
    if (const Json* list = json_at(pod, {"spec", field}); list && list->is_array())
      for (const Json& c : *list)
        if (const Json* name = json_at(c, {"name"}); name && name->is_string())
          names.push_back(name->get<std::string>());
  return names;
}

// Looks through the same lists in the same order as container_names, so a name from there is found
// here. The pointer leads into pod and is valid only while that object lives unchanged; null means
// no such container.
const Json* find_container(const Json& pod, std::string_view name) {
  for (const auto* field : {"containers", "initContainers", "ephemeralContainers"})
    if (const Json* list = json_at(pod, {"spec", field}); list && list->is_array())
      for (const Json& c : *list)
        if (const Json* n = json_at(c, {"name"}); n && n->is_string() && n->get_ref<const std::string&>() == name)
          return &c;
  return nullptr;
}

// A CronJob wraps a whole Job template, so its pod spec lies deeper than that of the other
// workloads. The result points into object, and callers must expect null for a kind that has no
// pod template.
const Json* pod_spec(const Json& object, ResourceKind kind) {
  switch (kind) {
    case ResourceKind::Pod: return json_at(object, {"spec"});
    case ResourceKind::CronJob: return json_at(object, {"spec", "jobTemplate", "spec", "template", "spec"});
    default: return json_at(object, {"spec", "template", "spec"});
  }
}

}  // namespace korvane::kubernetes
