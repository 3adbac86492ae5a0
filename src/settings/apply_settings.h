#pragma once

// Brings the running application in line with a settings snapshot: the kit theme, the
// app-wide values, the interface language, the tray, the key bindings and the
// transfer limit. Runs at start-up, after every settings change and on every switch of
// the system's light or dark appearance. UI thread only.

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "settings/app_values.h"
#include "settings/settings.h"

namespace korvane::settings {

// What applying the settings needs from the rest of the application; start-up
// registers it once. Every member may be left empty.
struct ApplyHooks {
  // Re-installs the key bindings: the defaults with the user's own applied.
  std::function<void(const Shortcuts&)> install_key_bindings;
  // Brings the tray icon in line with close_to_tray and the interface language; called
  // on every application, the tray skips what it applied already.
  std::function<void(bool close_to_tray, std::string_view locale)> update_tray;
  // Shows an error notification on the main window (a failed save of the settings).
  std::function<void(const QString&)> notify;
  // Marks the main window for redrawing.
  std::function<void()> refresh_window;
  // True when the system's light or dark appearance is dark.
  std::function<bool()> system_dark;
  // The first preferred interface language of the system, such as "ja_JP".
  std::function<std::optional<std::string>()> system_locale;
  // True when the text system has a font family of exactly this name.
  std::function<bool(std::string_view family)> is_installed_font;
  // The SFTP worker's limit of parallel transfers, 1 to 10.
  std::function<void(unsigned)> set_parallel_transfer_limit;
};

void apply_app_theme(const AppSettings& snapshot, AppContext& context, const ApplyHooks& hooks);

}  // namespace korvane::settings
