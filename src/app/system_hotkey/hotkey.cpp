/*
 * Turns text such as "ctrl+alt+k" into a modifier set, a keysym and an id. parse_hotkey strips
 * modifier words from the left until one piece remains, and keysym_of resolves that piece as a
 * single character, a named key or a function key. Modifier words and key names match in lower
 * case only; a single letter may be either case.
 */
#include "app/system_hotkey/hotkey.h"

#include <string>

namespace korvane::app::hotkey {
namespace {

std::optional<std::uint32_t> keysym_of(std::string_view key) {
  if (key.size() == 1) {
    const auto c = static_cast<unsigned char>(key[0]);
    if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
    if (c > 0x20 && c < 0x7f) return c;  // Latin-1 keysyms equal the character
    return std::nullopt;
  }
  struct Named {
    std::string_view name;
    std::uint32_t keysym;
  };
  constexpr Named kNamed[] = {
      {"space", 0x20},      {"tab", 0xff09},    {"enter", 0xff0d}, {"escape", 0xff1b}, {"backspace", 0xff08},
      {"delete", 0xffff},   {"insert", 0xff63}, {"home", 0xff50},  {"end", 0xff57},    {"pageup", 0xff55},
      {"pagedown", 0xff56}, {"left", 0xff51},   {"up", 0xff52},    {"right", 0xff53},  {"down", 0xff54},
  };
  for (const auto& n : kNamed)
    if (n.name == key) return n.keysym;
  if (key.size() >= 2 && key[0] == 'f') {
    unsigned n = 0;
    for (char c : key.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<unsigned>(c - '0');
      // Checked per digit, so a long number stops here before n can overflow.
      if (n > 35) return std::nullopt;
    }
    // f5 gives 0xffbe + 4 = 0xffc2; f0 falls through to the refusal.
    if (n >= 1) return 0xffbe + (n - 1);  // XK_F1 onwards
  }
  return std::nullopt;
}

}  // namespace

std::optional<Hotkey> parse_hotkey(std::string_view text) {
  Hotkey hotkey;
  while (true) {
    const auto plus = text.find('+');
    // A trailing "+" alone is the key itself ("ctrl++").
    if (plus == std::string_view::npos || plus + 1 == text.size()) break;
    const auto word = text.substr(0, plus);
    if (word == "ctrl")
      hotkey.modifiers |= kControl;
    else if (word == "alt")
      hotkey.modifiers |= kAlt;
    else if (word == "shift")
      hotkey.modifiers |= kShift;
    else if (word == "super")
      hotkey.modifiers |= kSuper;
    else
      return std::nullopt;
    text.remove_prefix(plus + 1);
  }
  const auto keysym = keysym_of(text);
  if (!keysym) return std::nullopt;
  hotkey.keysym = *keysym;
  // Modifier bits go above the 24 keysym bits: ctrl+alt+k gives 0x0c00006b, whatever the order of
  // the modifiers.
  hotkey.id = (static_cast<std::uint32_t>(hotkey.modifiers) << 24) | (*keysym & 0xffffff);
  return hotkey;
}

}  // namespace korvane::app::hotkey
