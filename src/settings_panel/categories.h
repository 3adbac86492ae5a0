#pragma once

// The ten categories of the settings tab, in display order; a category is referred to by
// its index in SETTINGS_CATEGORIES.

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "settings_panel/settings_view.h"

namespace korvane::settings {
struct AppContext;
}

namespace korvane::settings_panel {

class SettingsPanel;

// A page: its groups of rows in display order, built afresh on every refresh.
using PageBuilder = std::vector<SettingGroup> (*)(SettingsPanel& panel, const settings::AppContext* context);

struct CategoryEntry {
  std::string_view id;
  std::string_view title_key;
  PageBuilder build;
  std::string_view icon;
};

inline constexpr std::size_t kAssistantCategory = 6;

extern const std::array<CategoryEntry, 10> SETTINGS_CATEGORIES;

}  // namespace korvane::settings_panel
