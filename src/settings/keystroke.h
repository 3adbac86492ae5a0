#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::settings {

// A keystroke in the key map's binding notation, such as "ctrl-shift-t", "alt-1", "f3"
// or "ctrl--"; the same grammar as the key map's own parser.
struct Keystroke {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool platform = false;  // win
  bool function = false;
  std::string key;
  bool operator==(const Keystroke&) const = default;
};

std::optional<Keystroke> parse_keystroke(std::string_view text);

}  // namespace korvane::settings
