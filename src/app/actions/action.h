#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/actions/payloads.h"

namespace korvane::app {

// Every command of the program, one value per action type.
enum class ActionId : std::uint16_t {
#define KORVANE_ACTION(name, ns, kind, description) name,
#include "app/actions/action_table.inc"
#undef KORVANE_ACTION
};

inline constexpr std::size_t kActionCount = 237;

// An action value: its type and its payload (none for a plain action). Two values are
// equal when the types are the same and every payload field is equal.
struct Action {
  ActionId id = ActionId::Quit;
  Payload payload;

  std::string_view action_name() const;
  bool operator==(const Action&) const = default;
};

struct ActionInfo {
  std::string_view name;  // the full name, "korvane::NewGroup"
  PayloadKind payload;
  std::optional<std::string_view> description;
};

// The table in declaration order, one entry per ActionId.
std::span<const ActionInfo> action_infos();
const ActionInfo& action_info(ActionId id);
std::string_view full_name(ActionId id);
std::optional<ActionId> find_action(std::string_view full_name);

// A plain action's value. The payload must be of the action's kind; a mismatch is a
// programming error (checked in debug builds) and yields the action with its payload's
// default value.
Action make_action(ActionId id);
Action make_action(ActionId id, Payload payload);

}  // namespace korvane::app
