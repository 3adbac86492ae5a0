#pragma once

#include <vector>

#include "settings/settings.h"

namespace korvane::settings {

// The eleven built-in keyword rules, notes in the interface language in force.
std::vector<HighlightRule> builtin_highlight_presets();
// True for exactly the three example rules that earlier versions installed.
bool is_former_default_rules(const std::vector<HighlightRule>& rules);

}  // namespace korvane::settings
