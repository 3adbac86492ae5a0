#include "settings/panel/pages.h"

namespace korvane::settings_panel {

// The page's rows come with its own change; until then the tab shows the page as empty.
Groups build_terminal_page(SettingsPanel&, const settings::AppContext*) {
  return {};
}

}  // namespace korvane::settings_panel
