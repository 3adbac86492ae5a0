#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "hosts/data/host_data.h"

namespace korvane::hosts {

// Where a group path leads: the top level, an existing group, or a parent under which the
// remaining names are still to be created. That parent is an existing group, or none for
// the top level.
struct TopLevel {
  bool operator==(const TopLevel&) const = default;
};
struct ExistingGroup {
  Id id = 0;
  bool operator==(const ExistingGroup&) const = default;
};
struct MissingGroups {
  std::optional<Id> parent;
  std::vector<std::string> names;
  bool operator==(const MissingGroups&) const = default;
};
using GroupTarget = std::variant<TopLevel, ExistingGroup, MissingGroups>;

struct EmptyLevel {
  std::string path;
  bool operator==(const EmptyLevel&) const = default;
};
struct AmbiguousPath {
  std::string path;
  std::size_t matches = 0;
  bool operator==(const AmbiguousPath&) const = default;
};
using GroupPathError = std::variant<EmptyLevel, AmbiguousPath>;

// Resolves a "/"-separated group path against the groups; changes nothing.
std::expected<GroupTarget, GroupPathError> resolve_group_path(const HostData& data, std::string_view path);

// The group a target names, creating its missing groups in order (each a new_group change).
std::optional<Id> create_group_chain(HostData& data, const GroupTarget& target);

}  // namespace korvane::hosts
