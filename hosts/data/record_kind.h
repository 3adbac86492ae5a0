#pragma once

#include <compare>
#include <string>

#include "sync/record_kind.h"

namespace korvane::hosts {

// A pending mark names a record that the next sync round must send, so the hosts data uses
// the sync library's record kinds as they are instead of a list of its own that could drift.
using sync::parse_record_kind;
using sync::RecordKind;

struct PendingMark {
  RecordKind kind;
  std::string id;
  auto operator<=>(const PendingMark&) const = default;
};

}  // namespace korvane::hosts
