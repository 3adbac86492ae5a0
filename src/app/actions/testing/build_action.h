#pragma once

// A plain action built by its full name, as a list of named actions would be read: a test
// checks that every name the table holds builds, and that an action with a payload does not.

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "app/actions/action.h"

namespace korvane::app {

struct ActionBuildError {
  std::string message;
  bool operator==(const ActionBuildError&) const = default;
};

// Builds a plain action by its full name, dropping the parameters. A data-carrying
// action is refused with "<name> cannot be built from JSON"; an unknown name likewise
// gives an error.
inline std::expected<Action, ActionBuildError> build_action(std::string_view name, nlohmann::json parameters) {
  const auto consumed = std::move(parameters);
  const auto id = find_action(name);
  if (!id) return std::unexpected(ActionBuildError{"no action named \"" + std::string(name) + "\""});
  if (action_info(*id).payload != PayloadKind::None)
    return std::unexpected(ActionBuildError{std::string(full_name(*id)) + " cannot be built from JSON"});
  return make_action(*id);
}

}  // namespace korvane::app
