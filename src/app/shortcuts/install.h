#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shortcuts/shortcut_support.h"
#include "app/system_hotkey/hotkey.h"
#include "ui/keymap/keymap.h"

class QWidget;

namespace korvane::app::shortcuts {

// Start-up, before the main window: the key dispatcher, the base bindings, the keymap
// with the defaults alone, and the application's handlers of Quit and ShowApp.
void init_shortcuts();

// Rebuilds the whole keymap and brings the system-wide hotkey in line, unless the
// overrides equal those installed last.
void install_key_bindings(const ShortcutOverrides& overrides);

// Start-up, right after init_shortcuts: starts the hotkey facility (where there is no X
// display the program runs without one) and registers the hotkey in effect.
void install_system_hotkey();

// Makes the keystroke the registered system-wide hotkey, or removes it; failures are
// dropped.
void set_system_hotkey(std::optional<std::string_view> keystroke);

// For the shortcut editor's check of a recorded keystroke: whether it could be the
// system-wide hotkey now. Yes at once for the one registered; any other is registered for
// a moment and released, so the hotkey in force stays.
bool probe_global_hotkey(std::string_view keystroke);

// The facility's hotkey for a keystroke text ("ctrl-shift-n" -> ctrl+shift+n).
std::optional<hotkey::Hotkey> hotkey_from_keystroke(std::string_view keystroke);

// From now on, while `window` lives: each hotkey press, posted by the hotkey thread, puts
// the active main window away or brings it forward.
void poll_hotkey_presses(QWidget* window);

// The kit's bindings and the dock-zoom binding: what no shortcut may take over.
std::vector<ui::KeyBinding> reserved_key_bindings();
std::vector<ui::KeyBinding> dock_zoom_binding();

// For each binding of one Ctrl+letter keystroke, the no-op binding of it in "Terminal",
// so that a terminal sends the key to the shell.
std::vector<ui::KeyBinding> shell_passthrough_bindings(const std::vector<ui::KeyBinding>& bindings);

// The application's handlers, registered by init_shortcuts.
void on_quit();
void on_show_app();

}  // namespace korvane::app::shortcuts
