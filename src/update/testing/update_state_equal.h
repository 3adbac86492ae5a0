#pragma once

// Two updater states compared as a test expects them: the kind, and the payload only in the
// kinds that carry it (the counts of Downloading, the stage and text of Failed).

#include "update/update_status.h"

namespace korvane::update {

inline bool operator==(const UpdateState& a, const UpdateState& b) {
  using Kind = UpdateState::Kind;
  if (a.kind != b.kind) return false;
  if (a.kind == Kind::Downloading) return a.done == b.done && a.total == b.total;
  if (a.kind == Kind::Failed) return a.stage == b.stage && a.error == b.error;
  return true;
}

}  // namespace korvane::update
