#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/actions/action.h"

namespace korvane::app::shortcuts {

enum class ShortcutGroup : std::uint8_t { General, Tabs, Terminal, Editor };

// One row of the default shortcut table; the user may give it another keystroke,
// disable it or restore it, under its id.
struct DefaultShortcut {
  std::string_view id;
  std::string_view label_key;
  std::span<const std::string_view> contexts;  // empty: the whole window
  std::string_view mac_keystroke;              // carried, never read here
  std::string_view keystroke;                  // Windows and Linux; empty: none
  Action (*build)(std::uint8_t digit);         // digit 1..9 for the digit row, else 0
  ShortcutGroup group;
  bool digit = false;        // the keystroke stands for the digits 1 to 9
  bool system_wide = false;  // the system-wide hotkey, never a binding in the window
};

// The 37 rows in their fixed order.
std::span<const DefaultShortcut> default_shortcuts();
const DefaultShortcut* find_shortcut(std::string_view id);

}  // namespace korvane::app::shortcuts
