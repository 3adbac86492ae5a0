#pragma once

// A settings panel's view, the category it shows and how many times it was built: a test drives
// the view and checks that a change rebuilt it.

#include <cstddef>
#include <cstdint>

#include "settings_panel/settings_panel.h"

namespace korvane::settings_panel {

struct SettingsPanelWatch {
  static std::size_t selected_category(const SettingsPanel& panel) { return panel.selected_category_; }
  static std::uint64_t generation(const SettingsPanel& panel) { return panel.generation_; }
  static SettingsView& view(const SettingsPanel& panel) { return *panel.view_; }
};

namespace testing {

inline std::size_t selected_category(const SettingsPanel& panel) {
  return SettingsPanelWatch::selected_category(panel);
}

inline std::uint64_t generation(const SettingsPanel& panel) {
  return SettingsPanelWatch::generation(panel);
}

inline SettingsView& view(const SettingsPanel& panel) {
  return SettingsPanelWatch::view(panel);
}

}  // namespace testing
}  // namespace korvane::settings_panel
