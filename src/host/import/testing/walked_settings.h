#pragma once

// The settings of one lower-cased alias by a walk of every item of a config, as ssh reads
// it: simple and slow, the reference that HostSettingsIndex must agree with.

#include <string_view>
#include <variant>
#include <vector>

#include "host/import/ssh_config.h"
#include "host/import/ssh_config_parse.h"

namespace korvane::host::testing {

inline void resolve_host_settings(const std::vector<ConfigItem>& items, std::string_view alias, bool& applies,
                                  bool blocked, HostSettings& settings) {
  for (const auto& entry : items) {
    if (const auto* host = std::get_if<HostItem>(&entry.item)) {
      applies = !blocked && !host->patterns.empty() && host_matches(lower_patterns(*host), alias);
    } else if (const auto* match = std::get_if<MatchItem>(&entry.item)) {
      applies = !blocked && match->all;
    } else if (const auto* setting = std::get_if<SettingItem>(&entry.item)) {
      if (applies) apply_setting(*setting, settings);
    } else if (const auto* include = std::get_if<IncludeItem>(&entry.item)) {
      const bool before = applies;
      resolve_host_settings(include->items, alias, applies, !applies, settings);
      applies = before;
    }
  }
}

}  // namespace korvane::host::testing
