#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::ui {

// One key press: five modifier flags and the key's lower-case name ("n", "1", "=",
// "f3", "tab", "pageup"). The platform key is Win on Windows and Super on Linux.
struct Keystroke {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool platform = false;
  bool function = false;
  std::string key;

  bool operator==(const Keystroke&) const = default;
};

// Reads the written form "fn-ctrl-alt-win-shift-<key>" (prefixes in any order); a
// text with blanks, an empty or upper-case key name, or a bare prefix does not read.
std::optional<Keystroke> parse_keystroke(std::string_view text);

// The written form, prefixes in the fixed order "fn-", "ctrl-", "alt-", "win-", "shift-".
std::string keystroke_text(const Keystroke& keystroke);

// The keystroke of a Qt key event's key and modifiers; none for keys without a name.
// Shifted symbols of the US layout map back to their base key ("shift-1", not "!").
std::optional<Keystroke> keystroke_from_qt(int qt_key, unsigned qt_modifiers);

}  // namespace korvane::ui
