#pragma once

// The pages a settings view lays out and its search field: a test types a search and checks what
// it shows.

#include <vector>

#include "settings_panel/settings_view.h"

namespace korvane::settings_panel {

struct SettingsViewWatch {
  static const std::vector<SettingPage>& pages(const SettingsView& view) { return view.pages_; }
  static shared::TextInput* search_field(const SettingsView& view) { return view.search_; }
};

namespace testing {

inline const std::vector<SettingPage>& pages(const SettingsView& view) {
  return SettingsViewWatch::pages(view);
}

inline shared::TextInput* search_field(const SettingsView& view) {
  return SettingsViewWatch::search_field(view);
}

}  // namespace testing
}  // namespace korvane::settings_panel
