/*
 * Builds the kubectl command that reads one object, and turns the output into a checked object
 * with its YAML. read_object_reply gets its JSON from read_json_reply, strips it, matches it
 * against the request and writes the YAML last, so text is made only from a reply that fits. The
 * first step that fails ends the work with its own message.
 */
#include "kubernetes/object.h"

#include "kubernetes/format.h"
#include "kubernetes/json_read.h"
#include "kubernetes/status.h"
#include "kubernetes/yaml.h"
#include "terminal/translate.h"

namespace korvane::kubernetes {
namespace {

// The jsonpath output is an array of matches, so the metadata is its first element; an empty array
// fails here instead of giving a Secret without a name.
std::expected<Json, std::string> secret_of(Json reply) {
  if (!reply.is_array() || reply.empty() || !reply.front().is_object()) return std::unexpected(incomplete_text());
  Json metadata = std::move(reply.front());
  swap_remove_key(metadata, "managedFields");
  if (auto found = metadata.find("annotations"); found != metadata.end() && found->is_object())
    swap_remove_key(*found, kLastAppliedAnnotation);
  // Built anew with only these two keys, so nothing that stood beside the metadata can reach the
  // YAML.
  Json secret = Json::object();
  secret["kind"] = "Secret";
  secret["metadata"] = std::move(metadata);
  return secret;
}

bool is_string_equal(const Json* value, std::string_view want) {
  return value && value->is_string() && value->get_ref<const std::string&>() == want;
}

}  // namespace

std::string object_command(std::string_view context, const ResourceRef& ref) {
  ResourceRef plain = ref;
  // kubectl gets whole objects, so a container is read through its Pod; read_object_reply picks it
  // out afterwards.
  plain.container.reset();
  return resource_command(context, plain, "get",
                          ref.kind == ResourceKind::Secret ? "-o jsonpath-as-json='{.metadata}'" : "-o json");
}

std::expected<Json, std::string> read_json_reply(const QueryRun& run) {
  if (!run) return std::unexpected(run.error());
  if (run->cut) return std::unexpected(incomplete_text());
  auto text = decode_query_output(run->text);
  if (!text) return std::unexpected(query_result_text(text.error()));
  return read_json_text(*text);
}

std::expected<LoadedObject, std::string> read_object_reply(const QueryRun& run, const ObjectRequest& request) {
  auto parsed = read_json_reply(run);
  if (!parsed) return std::unexpected(parsed.error());
  const ResourceRef& ref = request.resource;
  Json object;
  if (ref.kind == ResourceKind::Secret) {
    auto secret = secret_of(std::move(*parsed));
    if (!secret) return std::unexpected(secret.error());
    object = std::move(*secret);
  } else {
    // Never shown nor sent back, and large: the server keeps them when a replace omits them.
    object = std::move(*parsed);
    if (auto metadata = object.find("metadata"); object.is_object() && metadata != object.end())
      swap_remove_key(*metadata, "managedFields");
    if (ref.container) {
      const auto names = container_names(object);
      if (std::ranges::find(names, *ref.container) == names.end())
        return std::unexpected(terminal::tr("k8s.container_missing"));
    }
  }
  if (!is_string_equal(json_at(object, {"metadata", "name"}), ref.name)) return std::unexpected(incomplete_text());
  if (!kind_info(ref.kind).cluster_scoped &&
      !is_string_equal(json_at(object, {"metadata", "namespace"}), ref.namespace_))
    return std::unexpected(incomplete_text());
  // A name can be used again after a delete, for instance by a recreated Pod; the uid tells the
  // two objects apart.
  if (request.expected_uid && !is_string_equal(json_at(object, {"metadata", "uid"}), *request.expected_uid))
    return std::unexpected(terminal::tr("k8s.reference_changed"));
  // Only the YAML is narrowed to the container; the whole object is still returned.
  const Json* container =
      ref.container && ref.kind != ResourceKind::Secret ? find_container(object, *ref.container) : nullptr;
  auto yaml = container ? json_to_yaml_text(*container) : json_to_yaml_text(object);
  if (!yaml) return std::unexpected(yaml.error());
  return LoadedObject{std::move(object), std::move(*yaml)};
}

}  // namespace korvane::kubernetes
