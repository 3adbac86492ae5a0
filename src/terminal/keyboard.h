#pragma once

// One input for the program in a terminal, and the bytes a keystroke becomes under the
// terminal's modes: xterm keys with the modifier parameter, the kitty keyboard protocol
// and the legacy control and Alt forms.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace korvane::terminal {

struct Modifiers {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool platform = false;  // the Windows / Super key
  bool function = false;
  bool operator==(const Modifiers&) const = default;
};

struct Keystroke {
  std::string key;                   // lower-case names: "enter", "pageup", "f5", "a"
  std::optional<std::string> typed;  // the text the keyboard layout produced
  Modifiers modifiers;
  bool operator==(const Keystroke&) const = default;
};
struct InputBytes {
  std::string bytes;
  bool operator==(const InputBytes&) const = default;
};
struct InputText {
  std::string text;
  bool operator==(const InputText&) const = default;
};

using TerminalInput = std::variant<Keystroke, InputBytes, InputText>;

// `modes` is the terminal's mode set (vt/modes.h). None: the key is not for the program
// (printable keys without Control or Alt come through the input method as text).
std::optional<std::string> encode_keystroke(const Keystroke& key, std::uint32_t modes, bool backspace_sends_ctrl_h);

}  // namespace korvane::terminal
