/*
 * Expands the action table into one constant array indexed by ActionId and answers lookups from
 * it: by id through a direct index, by name through a hash map. The enum expands the same table,
 * so the entry at position i describes the action whose id has the value i. make_action reads the
 * entry's payload kind to hold each new action to it.
 */
#include "app/actions/action.h"

#include <array>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace korvane::app {
namespace {

constexpr std::optional<std::string_view> describe(const char* text) {
  return text ? std::optional<std::string_view>(text) : std::nullopt;
}

constexpr std::array<ActionInfo, kActionCount> kActions{{
#define KORVANE_ACTION(name, ns, kind, description) {#ns "::" #name, PayloadKind::kind, describe(description)},
#include "app/actions/action_table.inc"
#undef KORVANE_ACTION
}};

// A default payload of each kind, for make_action's fallback.
Payload default_payload(PayloadKind kind) {
  Payload result;
  // Turns a runtime kind into a compile-time alternative: the fold visits each index and emplaces
  // only where it equals the kind. PayloadKind::TabPosition is 3, so only emplace<3>() runs and
  // the result is a TabPosition with position 1.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((static_cast<std::size_t>(kind) == I ? (void)result.emplace<I>() : void()), ...);
  }
  (std::make_index_sequence<std::variant_size_v<Payload>>{});
  return result;
}

}  // namespace

std::string_view Action::action_name() const {
  return full_name(id);
}

std::span<const ActionInfo> action_infos() {
  return kActions;
}

const ActionInfo& action_info(ActionId id) {
  return kActions[static_cast<std::size_t>(id)];
}

std::string_view full_name(ActionId id) {
  return action_info(id).name;
}

std::optional<ActionId> find_action(std::string_view name) {
  // Built once, on the first call. The keys are views of string literals in kActions, so they stay
  // valid.
  static const auto index = [] {
    std::unordered_map<std::string_view, ActionId> map;
    for (std::size_t i = 0; i < kActions.size(); ++i) {
      if (!map.emplace(kActions[i].name, static_cast<ActionId>(i)).second) {
        // Two actions under one name would dispatch to the wrong handlers: stop at once.
        std::fprintf(stderr, "korvane: action registered twice: %.*s\n", static_cast<int>(kActions[i].name.size()),
                     kActions[i].name.data());
        std::abort();
      }
    }
    return map;
  }();
  if (auto it = index.find(name); it != index.end()) return it->second;
  return std::nullopt;
}

Action make_action(ActionId id) {
  return make_action(id, std::monostate{});
}

Action make_action(ActionId id, Payload payload) {
  const auto kind = action_info(id).payload;
  assert(payload_kind_of(payload) == kind && "payload of another kind");
  // Takes over where NDEBUG removes the assert: SwitchToTab given an empty payload becomes
  // TabPosition{1}.
  if (payload_kind_of(payload) != kind) payload = default_payload(kind);
  return Action{id, std::move(payload)};
}

}  // namespace korvane::app
