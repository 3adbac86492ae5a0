/*
 * Declares one builder per settings category, all of the same shape: the panel and a pointer to
 * the application context go in, and the page's groups come back by value.
 */
#pragma once

// The page builders of the ten categories, one file each.

#include <vector>

#include "settings_panel/settings_view.h"

namespace korvane::settings {
// A declaration is enough for the pointers below. A builder that reads the context's members has
// to include the definition itself.
struct AppContext;
}

namespace korvane::settings_panel {

class SettingsPanel;
using Groups = std::vector<SettingGroup>;

Groups build_appearance_page(SettingsPanel& panel, const settings::AppContext* context);
Groups build_terminal_page(SettingsPanel& panel, const settings::AppContext* context);
Groups build_sftp_page(SettingsPanel& panel, const settings::AppContext* context);
Groups build_highlight_page(SettingsPanel& panel, const settings::AppContext* context);
Groups build_shortcuts_page(SettingsPanel& panel, const settings::AppContext* context);
Groups build_external_cli_page(SettingsPanel& panel, const settings::AppContext* context);
Groups build_assistant_page(SettingsPanel& panel, const settings::AppContext* context);
Groups build_sync_page(SettingsPanel& panel, const settings::AppContext* context);
Groups build_general_page(SettingsPanel& panel, const settings::AppContext* context);
Groups build_about_page(SettingsPanel& panel, const settings::AppContext* context);

}  // namespace korvane::settings_panel
