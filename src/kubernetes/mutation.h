#pragma once

// A change of one resource turned into the kubectl command line the details view runs over
// the terminal's connection, or the message saying why it cannot be made. Every change is
// guarded by what the resource was read with: a save sends the loaded resourceVersion, a
// restart and a delete send uid and resourceVersion as preconditions, so the cluster refuses
// it when the resource changed meanwhile.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kubernetes/commands.h"
#include "kubernetes/model.h"
#include "kubernetes/query.h"

namespace korvane::kubernetes {

enum class MutationKind : std::uint8_t { Save, Restart, Delete };

inline constexpr std::size_t kMaxDraftBytes = 262144;
// Under Linux's 128 KiB for one argument of `sh -c`, measured on the wrapped line.
inline constexpr std::size_t kMaxSaveLine = 130048;

struct MutationRequest {
  ResourceRef resource;
  std::string context;
  std::optional<std::string> draft;  // the editor's text, for a save
  Json loaded;                       // the object as the view last read it
  MutationKind kind = MutationKind::Save;
};

// A command line, or the message in the interface language; a message means nothing is sent.
using PreparedMutation = std::expected<std::string, std::string>;

// `now` stamps a workload restart.
PreparedMutation prepare_mutation(const MutationRequest& request, std::chrono::system_clock::time_point now);

// None when a restart can work; else why not, in the interface language.
std::optional<std::string> restart_unavailable_reason(ResourceKind kind, const Json& object);
std::string mutation_action_title(MutationKind kind);

std::optional<std::string> check_mutation_identity(const Json& object, const ResourceRef& ref);
// Without the top-level status and metadata.managedFields.
Json strip_for_edit(const Json& object);
Json strip_for_edit(Json&& object);
std::string resource_api_path(const ResourceRef& ref);
PreparedMutation save_command(std::string_view context, const ResourceRef& ref, const Json& loaded,
                              const Json& to_send);
PreparedMutation delete_command(std::string_view context, const ResourceRef& ref, const Json& loaded);

// The text the YAML editor opens with; refused when the object could never be saved back.
std::expected<std::string, std::string> prepare_yaml_edit(std::string_view context, const ResourceRef& ref,
                                                          const Json& loaded);

// What a confirmed change's run gave: its output, or the failure as the user reads it.
std::expected<std::string, std::string> mutation_outcome(const QueryRun& run);

// UTC with "+00:00" and the fewest of 0, 3, 6 or 9 fraction digits that say the instant.
std::string restarted_at_text(std::chrono::system_clock::time_point now);

}  // namespace korvane::kubernetes
