#pragma once

// One load of the Kubernetes panel: the host's contexts (when asked for, or while the
// namespaces of the context are unread), the namespaces of the chosen context, then every
// page of the chosen kind. Each result goes to the panel tagged with the load's
// generation; the panel applies only those of its newest load.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kubernetes/listing.h"

namespace korvane::kubernetes {

inline constexpr std::chrono::milliseconds kConnectRetry{250};
inline constexpr std::string_view kContextsMarker = "\n__KORVANE_CONTEXTS__\n";
std::string contexts_script();

struct HostContexts {
  std::string current;
  std::vector<std::string> names;  // sorted, each once
};
// The decoded contexts output: the current context, the marker, one name per line.
std::expected<HostContexts, std::string> parse_contexts(std::string_view decoded);
// The snapshot's context when the host lists it, else the host's current one; an
// error when the host has no usable current context.
std::expected<std::string, std::string> choose_context(const HostContexts& host,
                                                       const std::optional<std::string>& wanted);

struct LoadSnapshot {
  std::optional<std::string> context;
  std::optional<std::string> namespace_;
  ResourceKind kind = ResourceKind::Pod;
  std::uint64_t generation = 0;
  bool reload_contexts = true;
  bool had_rows = false;
};

using RowsResult = std::expected<std::vector<ResourceRow>, std::string>;

// The panel's steps; each runs on the caller's loop and checks the generation itself.
struct LoadSink {
  std::function<void()> not_connected;  // the first command found no connection; tried again in 250 ms
  std::function<void(std::uint64_t generation)> command_sent;
  std::function<void(std::vector<std::string> contexts, std::string chosen, std::uint64_t generation)> contexts;
  std::function<void(std::optional<std::string> chosen, std::vector<std::string> names, std::uint64_t generation)>
      namespaces;
  // Takes the rows so far and answers whether the load is still the panel's.
  std::function<bool(const std::vector<ResourceRow>& rows, std::uint64_t generation, bool had_rows)> rows_page;
  std::function<void(RowsResult result, std::uint64_t generation)> finished;
};

struct LoadHooks {
  SendExec send;
  terminal::RunLater later;  // the wait before another try to connect
  std::function<void(std::function<void()> job)> in_background;
  std::function<void(std::function<void()> task)> on_caller;  // also hands the replies back
};

// Dropping the handle cancels the load at the wait where it stands.
using LoadHandle = std::shared_ptr<void>;
LoadHandle start_panel_load(LoadHooks hooks, LoadSnapshot snapshot, LoadSink sink);

}  // namespace korvane::kubernetes
