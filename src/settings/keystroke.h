#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::settings {

// A keystroke in the binding notation: modifiers and key joined by "-", such as
// "ctrl-shift-t", "alt-1", "f3" or "ctrl--".
struct Keystroke {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool platform = false;  // cmd, super, win
  bool function = false;
  std::string key;
  bool operator==(const Keystroke&) const = default;
};

std::optional<Keystroke> parse_keystroke(std::string_view text);

}  // namespace korvane::settings
