#pragma once

// One object read for the details view: its kubectl command (a Secret by its metadata
// alone), and the reply checked against what was asked and written as YAML.

#include <expected>
#include <optional>
#include <string>

#include "kubernetes/commands.h"
#include "kubernetes/query.h"

namespace korvane::kubernetes {

// Plain; wrap_kubectl_query makes it the host's.
std::string object_command(std::string_view context, const ResourceRef& ref);

// What `kubectl apply` keeps as the base of its next merge; a Secret's is dropped, since it
// may hold the Secret's data.
inline constexpr std::string_view kLastAppliedAnnotation = "kubectl.kubernetes.io/last-applied-configuration";

struct LoadedObject {
  Json object;       // without managed fields; a Secret also without the last-applied annotation
  std::string yaml;  // of the container alone when one was asked for
};

struct ObjectRequest {
  ResourceRef resource;  // its container, when set, names the one the view shows
  std::optional<std::string> expected_uid;
};

// The JSON of one answer: the run's error, a cut or damaged output, kubectl's failure or
// the reader's message as a text in the interface language.
std::expected<Json, std::string> read_json_reply(const QueryRun& run);

// `run` is what run_kubectl_query gave; every error text is in the interface language.
std::expected<LoadedObject, std::string> read_object_reply(const QueryRun& run, const ObjectRequest& request);

}  // namespace korvane::kubernetes
