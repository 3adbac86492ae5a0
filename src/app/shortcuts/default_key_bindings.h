#pragma once

#include <vector>

#include "ui/keymap/keymap.h"

namespace korvane::app::shortcuts {

// The terminal's own bindings in "Terminal": Tab, Shift+Tab, Shift+Insert, Ctrl+Insert.
std::vector<ui::KeyBinding> terminal_key_bindings();

// The fixed bindings of particular views (host lists, file lists, find-files,
// previews, the terminal), in their order; the user cannot change them.
std::vector<ui::KeyBinding> default_key_bindings();

}  // namespace korvane::app::shortcuts
