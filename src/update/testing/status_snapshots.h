/*
 * Builds status values directly, so a test can show a state without running an update. The later
 * helpers take a snapshot by value and return the changed copy, so they can wrap snapshot_of and
 * leave the caller's own snapshot as it was.
 */
#pragma once

// Test support: status snapshots of the updater's states, as the views read them.

#include <cstdint>
#include <optional>
#include <string>

#include "update/update_status.h"

namespace korvane::update::testing {

inline UpdateStatusSnapshot snapshot_of(UpdateState::Kind kind, std::optional<std::string> release = std::nullopt,
                                        std::optional<std::string> manual = std::nullopt,
                                        std::optional<std::string> unsupported = std::nullopt) {
  UpdateStatusSnapshot s;
  s.state.kind = kind;
  s.release = std::move(release);
  s.manual = std::move(manual);
  s.unsupported = std::move(unsupported);
  return s;
}

// Overwrites the kind given earlier but keeps `release`, `manual` and `unsupported`.
inline UpdateStatusSnapshot downloading_of(UpdateStatusSnapshot s, std::uint64_t done, std::uint64_t total) {
  s.state.kind = UpdateState::Kind::Downloading;
  s.state.done = done;
  s.state.total = total;
  return s;
}

// Progress numbers already in the snapshot stay.
inline UpdateStatusSnapshot failed_of(UpdateStatusSnapshot s, UpdateStage stage, std::string error) {
  s.state.kind = UpdateState::Kind::Failed;
  s.state.stage = stage;
  s.state.error = std::move(error);
  return s;
}

}  // namespace korvane::update::testing
