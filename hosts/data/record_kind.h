#pragma once

#include <compare>
#include <string>

#include "sync/record_kind.h"

namespace korvane::hosts {

// The hosts data keeps its pending marks by the kinds the sync moves.
using sync::parse_record_kind;
using sync::RecordKind;

struct PendingMark {
  RecordKind kind;
  std::string id;
  auto operator<=>(const PendingMark&) const = default;
};

}  // namespace korvane::hosts
