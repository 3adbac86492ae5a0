#pragma once

// Brings the running application in line with a settings snapshot: the kit theme, the
// app-wide values, the interface language, the tray, the key bindings and the
// transfer limit. Runs at start-up, after every settings change and on every switch of
// the system's light or dark appearance. UI thread only.

#include <QString>
#include <expected>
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
  // Removes the tray icon and, with close_to_tray on, creates it with its menu in
  // `locale`; the error text when creating it failed.
  std::function<std::expected<void, std::string>(bool close_to_tray, std::string_view locale)>
      update_tray;
  // Shows the main window (restoring it when minimised) and, with `activate`, brings it
  // to the front.
  std::function<void(bool activate)> show_main_window;
  // Shows a notification on the main window.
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

// The tray step: creates or removes the icon as close_to_tray and the language say.
void sync_tray(bool close_to_tray, std::string_view locale, AppContext& context,
               const ApplyHooks& hooks);

}  // namespace korvane::settings
