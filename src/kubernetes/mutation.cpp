/*
 * Turns a requested save, restart or delete into one kubectl command line, or into a localized
 * refusal, without running anything. prepare_mutation checks the identity of the loaded object and
 * then takes the path for the kind of change. A save parses the draft and compares it with the
 * loaded object before save_command; a restart patches a workload, but for a pod it becomes a
 * delete. Saves and deletes send their JSON as the input of a raw request, while a patch travels
 * as a quoted argument. Once the line has run, mutation_outcome reads its result.
 */
#include "kubernetes/mutation.h"

#include <cstdio>

#include "kubernetes/format.h"
#include "kubernetes/object.h"
#include "kubernetes/relations_match.h"
#include "kubernetes/yaml.h"
#include "kubernetes/yaml_reader.h"
#include "terminal/translate.h"

namespace korvane::kubernetes {
namespace {

constexpr std::string_view kRestartedAt = "kubectl.kubernetes.io/restartedAt";

// Gives absent paths a shared null, so callers can test types without checking pointers. The
// result refers into value or to that static, so value must outlive it.
const Json& member_or_null(const Json& value, std::initializer_list<std::string_view> keys) {
  static const Json null_value;
  const Json* found = json_at(value, keys);
  return found ? *found : null_value;
}

bool non_empty_string(const Json& value) {
  return value.is_string() && !value.get_ref<const std::string&>().empty();
}

std::unexpected<std::string> refused(std::string_view key) {
  return std::unexpected(terminal::tr(key));
}

// Save's checks of the draft against what was loaded; none when it may be sent.
std::optional<std::string> draft_refusal(const Json& draft, const Json& loaded) {
  // The mere presence of status refuses the draft, even with a null value, because contains looks
  // at the key and not at what it holds.
  if (!draft.is_object() || draft.contains("status")) return terminal::tr("k8s.edit_status_readonly");
  for (const std::string_view key : {"apiVersion", "kind"}) {
    const Json& have = member_or_null(draft, {key});
    if (!have.is_string() || !same_json(have, member_or_null(loaded, {key})))
      return terminal::tr("k8s.edit_identity_fixed");
  }
  // Absent members compare as null on both sides, so a cluster-scoped object without a namespace
  // passes, while adding or removing one of these is refused. An unchanged resourceVersion is what
  // lets the cluster notice a conflicting change.
  for (const std::string_view key : {"name", "namespace", "uid", "resourceVersion"})
    if (!same_json(member_or_null(draft, {"metadata", key}), member_or_null(loaded, {"metadata", key})))
      return terminal::tr("k8s.edit_identity_fixed");
  return std::nullopt;
}

PreparedMutation prepare_save(const MutationRequest& request) {
  if (request.resource.kind == ResourceKind::Secret) return refused("k8s.operation_unsupported");
  const std::string_view draft = request.draft ? std::string_view(*request.draft) : std::string_view();
  // The size is checked before parsing, so an oversized draft costs no YAML work: 262144 bytes
  // pass and 262145 do not. save_command still applies its own, smaller limit to the encoded line.
  if (draft.size() > kMaxDraftBytes) return refused("k8s.edit_too_large");
  auto value = read_yaml_document(draft);
  if (!value) return std::unexpected(terminal::tr("k8s.yaml_invalid", {{"error", value.error()}}));
  if (auto refusal = draft_refusal(*value, request.loaded)) return std::unexpected(*refusal);
  // The editor showed the last-applied annotation: what the user left of it is what goes.
  Json to_send = strip_for_edit(std::move(*value));
  // Both sides go through strip_for_edit, so managedFields, which the editor text leaves out, do
  // not count as a difference.
  if (same_json(to_send, strip_for_edit(request.loaded))) return refused("k8s.edit_unchanged");
  return save_command(request.context, request.resource, request.loaded, to_send);
}

// Builds the patch step that sets the restart annotation. A JSON Patch "add" needs the parent of
// its path to exist, so the step starts at the deepest object the template already has: without
// metadata it adds the whole metadata object, without annotations it adds that object, and
// otherwise it adds just the one key. Adding a key that exists replaces its value, so a second
// restart works the same way.
Json restart_add(const Json& loaded, const std::string& now) {
  const Json& metadata = member_or_null(loaded, {"spec", "template", "metadata"});
  if (!metadata.is_object())
    return Json{{"op", "add"},
                {"path", "/spec/template/metadata"},
                {"value", Json{{"annotations", Json{{kRestartedAt, now}}}}}};
  if (!member_or_null(metadata, {"annotations"}).is_object())
    return Json{{"op", "add"}, {"path", "/spec/template/metadata/annotations"}, {"value", Json{{kRestartedAt, now}}}};
  // In a JSON Pointer a slash inside a key is written ~1; a plain slash before restartedAt would
  // be read as one more level.
  return Json{{"op", "add"},
              {"path", "/spec/template/metadata/annotations/kubectl.kubernetes.io~1restartedAt"},
              {"value", now}};
}

PreparedMutation prepare_restart(const MutationRequest& request, std::chrono::system_clock::time_point now) {
  const ResourceRef& ref = request.resource;
  if (auto reason = restart_unavailable_reason(ref.kind, request.loaded)) return std::unexpected(*reason);
  // The pod's controller makes its replacement.
  if (ref.kind == ResourceKind::Pod) return delete_command(request.context, ref, request.loaded);
  // The operations apply in order and as a unit, so a failed test on uid or resourceVersion leaves
  // the annotation unwritten.
  const Json patch = Json::array(
      {Json{{"op", "test"}, {"path", "/metadata/uid"}, {"value", member_or_null(request.loaded, {"metadata", "uid"})}},
       Json{{"op", "test"},
            {"path", "/metadata/resourceVersion"},
            {"value", member_or_null(request.loaded, {"metadata", "resourceVersion"})}},
       restart_add(request.loaded, restarted_at_text(now))});
  // Replacing invalid UTF-8 keeps dump from throwing. The namespace is given unconditionally
  // because the kinds that get this far, Deployment, StatefulSet and DaemonSet, are namespaced.
  const std::string command =
      kubectl_context_prefix(request.context) + " patch " + std::string(kind_info(ref.kind).plural) + " " +
      single_quote(ref.name) + " --namespace=" + single_quote(ref.namespace_) +
      " --type=json --patch=" + single_quote(patch.dump(-1, ' ', false, Json::error_handler_t::replace)) + " -o name";
  return wrap_kubectl_script(command);
}

}  // namespace

// Accepts an object only if it is the one ref names and carries the uid and resourceVersion that
// the guards need. An absent namespace counts as an empty one, which matches a cluster-scoped ref.
// Type tests come before get_ref, which throws on a mismatch.
std::optional<std::string> check_mutation_identity(const Json& object, const ResourceRef& ref) {
  const Json& name = member_or_null(object, {"metadata", "name"});
  const Json& kind = member_or_null(object, {"kind"});
  const Json& ns = member_or_null(object, {"metadata", "namespace"});
  const bool whole = name.is_string() && name.get_ref<const std::string&>() == ref.name && object.is_object() &&
                     kind.is_string() && parse_resource_kind(kind.get_ref<const std::string&>()) == ref.kind &&
                     (ns.is_string() ? ns.get_ref<const std::string&>() : std::string()) == ref.namespace_ &&
                     non_empty_string(member_or_null(object, {"metadata", "uid"})) &&
                     non_empty_string(member_or_null(object, {"metadata", "resourceVersion"}));
  if (whole) return std::nullopt;
  return terminal::tr("k8s.mutation_identity_missing");
}

// Must drop the same members as the overload that takes an rvalue: prepare_save strips the draft
// with that one and the loaded object with this one, then compares the two.
Json strip_for_edit(const Json& object) {
  if (!object.is_object()) return object;
  // Member by member, so that the status and managed fields (often most of it) are never copied.
  Json copy = Json::object();
  for (const auto& [key, value] : object.items()) {
    if (key == "status") continue;
    if (key != "metadata" || !value.is_object()) {
      copy[key] = value;
      continue;
    }
    // This metadata is filled before the loop adds another member to copy, so the reference does
    // not have to survive an insertion.
    Json& metadata = copy[key] = Json::object();
    for (const auto& [name, field] : value.items())
      if (name != "managedFields") metadata[name] = field;
  }
  return copy;
}

Json strip_for_edit(Json&& object) {
  if (!object.is_object()) return std::move(object);
  object.erase("status");
  if (auto metadata = object.find("metadata"); metadata != object.end() && metadata->is_object())
    metadata->erase("managedFields");
  return std::move(object);
}

std::string resource_api_path(const ResourceRef& ref) {
  const KindInfo& info = kind_info(ref.kind);
  std::string path(info.group_path);
  // Namespace and name are encoded separately, leaving the separators alone. A
  // HorizontalPodAutoscaler "web" in "shop" gives /apis/autoscaling/v2/namespaces/shop/, then the
  // plural, then /web.
  if (!info.cluster_scoped) path += "/namespaces/" + percent_encode(ref.namespace_);
  return path + "/" + std::string(info.plural) + "/" + percent_encode(ref.name);
}

PreparedMutation save_command(std::string_view context, const ResourceRef& ref, const Json& loaded,
                              const Json& to_send) {
  // Checked here as well as in prepare_mutation, because prepare_yaml_edit calls this directly.
  if (auto missing = check_mutation_identity(loaded, ref)) return std::unexpected(*missing);
  const std::string command =
      kubectl_context_prefix(context) + " replace --raw=" + single_quote(resource_api_path(ref)) + " -f -";
  std::string line = encode_kubectl_json(command, to_send);
  // The limit applies to the finished line, so a draft under kMaxDraftBytes can still be refused
  // here.
  if (line.size() > kMaxSaveLine) return refused("k8s.edit_too_large");
  return line;
}

PreparedMutation delete_command(std::string_view context, const ResourceRef& ref, const Json& loaded) {
  if (auto missing = check_mutation_identity(loaded, ref)) return std::unexpected(*missing);
  // The identity check above guarantees that both preconditions are non-empty strings. Background
  // propagation lets the owner go first and its dependents be collected afterwards.
  const Json body{
      {"apiVersion", "v1"},
      {"kind", "DeleteOptions"},
      {"propagationPolicy", "Background"},
      {"preconditions", Json{{"uid", member_or_null(loaded, {"metadata", "uid"})},
                             {"resourceVersion", member_or_null(loaded, {"metadata", "resourceVersion"})}}}};
  const std::string command =
      kubectl_context_prefix(context) + " delete --raw=" + single_quote(resource_api_path(ref)) + " -f -";
  return encode_kubectl_json(command, body);
}

PreparedMutation prepare_mutation(const MutationRequest& request, std::chrono::system_clock::time_point now) {
  if (auto missing = check_mutation_identity(request.loaded, request.resource)) return std::unexpected(*missing);
  switch (request.kind) {
    case MutationKind::Save: return prepare_save(request);
    case MutationKind::Restart: return prepare_restart(request, now);
    case MutationKind::Delete: break;
  }
  return delete_command(request.context, request.resource, request.loaded);
}

// The order matters: a deletion already under way refuses whatever the kind. A paused workload
// would not roll out the changed template, and under OnDelete old pods stay until someone deletes
// them, so both are refused. A pod needs a controller that will replace it and must not have
// finished.
std::optional<std::string> restart_unavailable_reason(ResourceKind kind, const Json& object) {
  if (non_empty_string(member_or_null(object, {"metadata", "deletionTimestamp"})))
    return terminal::tr("k8s.restart_terminating");
  if (kind == ResourceKind::Deployment || kind == ResourceKind::StatefulSet || kind == ResourceKind::DaemonSet) {
    const Json& paused = member_or_null(object, {"spec", "paused"});
    const Json& strategy = member_or_null(object, {"spec", "updateStrategy", "type"});
    if ((paused.is_boolean() && paused.get<bool>()) || (strategy.is_string() && strategy == "OnDelete"))
      return terminal::tr("k8s.rollout_restart_unavailable");
    return std::nullopt;
  }
  if (kind != ResourceKind::Pod) return terminal::tr("k8s.operation_unsupported");
  const Json& phase = member_or_null(object, {"status", "phase"});
  const bool finished = phase.is_string() && (phase == "Failed" || phase == "Succeeded");
  if (has_restartable_controller(member_or_null(object, {"metadata", "ownerReferences"})) && !finished)
    return std::nullopt;
  return terminal::tr("k8s.pod_restart_unavailable");
}

std::string mutation_action_title(MutationKind kind) {
  switch (kind) {
    case MutationKind::Save: return terminal::tr("k8s.edit_yaml");
    case MutationKind::Restart: return terminal::tr("k8s.restart");
    case MutationKind::Delete: break;
  }
  return terminal::tr("common.delete");
}

std::expected<std::string, std::string> prepare_yaml_edit(std::string_view context, const ResourceRef& ref,
                                                          const Json& loaded) {
  const Json stripped = strip_for_edit(loaded);
  // A trial save of the unedited object: the line is thrown away and only its refusal counts, so
  // an object too large to send is turned down before the user types.
  if (auto line = save_command(context, ref, loaded, stripped); !line) return std::unexpected(line.error());
  return json_to_yaml_text(stripped);
}

// Failure has two layers: the run itself may fail, or it may finish with output that decodes to an
// error. Both end up as one message.
std::expected<std::string, std::string> mutation_outcome(const QueryRun& run) {
  if (!run) return std::unexpected(run.error());
  auto decoded = decode_query_output(run->text);
  if (!decoded) return std::unexpected(query_result_text(decoded.error()));
  return std::move(*decoded);
}

std::string restarted_at_text(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  // floor rounds towards the past, so the remainder is never negative, even before 1970.
  const auto seconds = floor<std::chrono::seconds>(now);
  const auto nanos = duration_cast<nanoseconds>(now - seconds).count();
  const auto day = floor<days>(seconds);
  const year_month_day date(day);
  const hh_mm_ss time(seconds - day);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ld", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()));
  std::string out = text;
  if (nanos != 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%09lld", static_cast<long long>(nanos));
    // Groups of three zeros are cut while more than three digits remain: 250 ms starts as
    // "250000000", becomes "250000", then "250", and gives ".250". With 250500000 ns the cut stops
    // at ".250500".
    std::string fraction = digits;
    while (fraction.size() > 3 && fraction.ends_with("000")) fraction.resize(fraction.size() - 3);
    out += "." + fraction;
  }
  return out + "+00:00";
}

}  // namespace korvane::kubernetes
