#pragma once

// What a tool panel last read from each terminal it has followed, kept until the
// terminal's tab closes, so that switching back shows the last reading at once.

#include <map>
#include <optional>

#include "tool_panel/panel_target.h"

namespace korvane::tool_panel {

template <class State>
class TerminalStates {
 public:
  // Made on first use: a reply always has a place to land.
  State& at(const TabKey& key) { return states_[key]; }
  const State* find(const TabKey& key) const {
    const auto found = states_.find(key);
    return found == states_.end() ? nullptr : &found->second;
  }
  State* find(const TabKey& key) {
    const auto found = states_.find(key);
    return found == states_.end() ? nullptr : &found->second;
  }
  const State* current(const std::optional<PanelTarget>& target) const {
    return target ? find(tab_key(target->tab)) : nullptr;
  }
  State* current(const std::optional<PanelTarget>& target) { return target ? find(tab_key(target->tab)) : nullptr; }
  void forget(const app::TabRef& tab) { states_.erase(tab_key(tab)); }
  std::size_t size() const { return states_.size(); }

 private:
  std::map<TabKey, State> states_;
};

}  // namespace korvane::tool_panel
