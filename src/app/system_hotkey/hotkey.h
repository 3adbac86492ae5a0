#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane::app::hotkey {

// X11 modifier masks.
enum Modifier : std::uint16_t { kShift = 1 << 0, kControl = 1 << 2, kAlt = 1 << 3, kSuper = 1 << 6 };

// A system-wide hotkey: a modifier set, the key (an X keysym) and the id that its
// presses are reported by. Two hotkeys are the same when all three are equal.
struct Hotkey {
  std::uint16_t modifiers = 0;
  std::uint32_t keysym = 0;
  std::uint32_t id = 0;
  bool operator==(const Hotkey&) const = default;
};

// Reads modifier words and a key name joined by "+": "ctrl+shift+n", "alt+1",
// "super+f5". Refuses unknown words, a missing key and keys without a keysym.
std::optional<Hotkey> parse_hotkey(std::string_view text);

}  // namespace korvane::app::hotkey
