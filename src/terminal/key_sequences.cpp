#include "terminal/key_sequences.h"

namespace korvane::terminal {

std::uint32_t modifier_parameter(bool shift, bool alt, bool ctrl) {
  return 1 + (shift ? 1 : 0) + (alt ? 2 : 0) + (ctrl ? 4 : 0);
}

std::string cursor_key_sequence(bool modified, std::uint32_t modifier, char final_char, bool application_mode) {
  if (modified) return "\x1b[1;" + std::to_string(modifier) + final_char;
  return std::string(application_mode ? "\x1bO" : "\x1b[") + final_char;
}

std::string tilde_key_sequence(bool modified, std::uint32_t modifier, std::uint32_t key_code) {
  std::string out = "\x1b[" + std::to_string(key_code);
  if (modified) out += ";" + std::to_string(modifier);
  out += "~";
  return out;
}

}  // namespace korvane::terminal
