#include "terminal/keyboard.h"

#include <array>
#include <string_view>
#include <utility>

#include "base/unicode.h"
#include "terminal/key_sequences.h"
#include "vt/modes.h"

namespace korvane::terminal {
namespace {

constexpr char kEsc = '\x1b';

std::optional<std::uint32_t> kitty_code(const Keystroke& key, bool ctrl, bool alt, bool shift) {
  const bool any = ctrl || alt || shift;
  if (key.key == "tab") return any ? std::optional<std::uint32_t>(9) : std::nullopt;
  if (key.key == "enter") return any ? std::optional<std::uint32_t>(13) : std::nullopt;
  if (key.key == "escape") return 27;
  if (key.key == "backspace") return any ? std::optional<std::uint32_t>(127) : std::nullopt;
  if (key.key == "space") return (ctrl || alt) ? std::optional<std::uint32_t>(32) : std::nullopt;
  // A key named by one character, ASCII or not (é, ß): the protocol's code is that character.
  std::size_t pos = 0;
  const auto c = key.key.empty() ? std::nullopt : base::decode_utf8(key.key, pos);
  if (!c || pos != key.key.size()) return std::nullopt;
  const char32_t code = *c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c;
  if (ctrl || alt || code == 0x1b) return std::uint32_t(code);
  return std::nullopt;
}

std::optional<std::string> named_key(const Keystroke& key, std::uint32_t modes, std::uint32_t m, bool kitty) {
  const bool mods = m > 1;
  const bool app = (modes & vt::mode::kAppCursor) != 0;
  static constexpr std::array<std::pair<std::string_view, char>, 6> kCursor = {
      {{"up", 'A'}, {"down", 'B'}, {"right", 'C'}, {"left", 'D'}, {"home", 'H'}, {"end", 'F'}}};
  for (auto [name, final_char] : kCursor)
    if (key.key == name) return cursor_key_sequence(mods, m, final_char, app);
  static constexpr std::array<std::pair<std::string_view, char>, 4> kFunction = {
      {{"f1", 'P'}, {"f2", 'Q'}, {"f3", 'R'}, {"f4", 'S'}}};
  for (auto [name, final_char] : kFunction) {
    if (key.key != name) continue;
    if (!mods) return std::string("\x1bO") + final_char;
    if (kitty && final_char == 'R') return tilde_key_sequence(true, m, 13);
    return cursor_key_sequence(true, m, final_char, false);
  }
  static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 12> kTilde = {{{"insert", 2},
                                                                                         {"delete", 3},
                                                                                         {"pageup", 5},
                                                                                         {"pagedown", 6},
                                                                                         {"f5", 15},
                                                                                         {"f6", 17},
                                                                                         {"f7", 18},
                                                                                         {"f8", 19},
                                                                                         {"f9", 20},
                                                                                         {"f10", 21},
                                                                                         {"f11", 23},
                                                                                         {"f12", 24}}};
  for (auto [name, code] : kTilde)
    if (key.key == name) return tilde_key_sequence(mods, m, code);
  return std::nullopt;
}

std::optional<char> control_byte(const Keystroke& key) {
  std::string_view source = key.typed && !key.typed->empty() ? std::string_view(*key.typed) : key.key;
  if (source.empty()) return std::nullopt;
  char c = source[0];
  if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (c >= 'a' && c <= 'z') return char(c - 'a' + 1);
  switch (c) {
    case ' ':
    case '@': return '\0';
    case '?': return '\x7f';
    case '[': return '\x1b';
    case '\\': return '\x1c';
    case ']': return '\x1d';
    case '^': return '\x1e';
    case '_': return '\x1f';
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> encode_keystroke(const Keystroke& key, std::uint32_t modes, bool backspace_sends_ctrl_h) {
  const auto& mod = key.modifiers;
  const bool ctrl = mod.control, alt = mod.alt, shift = mod.shift;
  const std::uint32_t m = modifier_parameter(shift, alt, ctrl);
  const bool kitty =
      (modes & (vt::mode::kDisambiguateEscCodes | vt::mode::kReportEventTypes | vt::mode::kReportAllKeysAsEsc)) != 0;
  if (kitty) {
    if (auto code = kitty_code(key, ctrl, alt, shift)) {
      std::string out = "\x1b[" + std::to_string(*code);
      if (m > 1) out += ";" + std::to_string(m);
      return out + "u";
    }
  }
  if (auto named = named_key(key, modes, m, kitty)) return named;

  std::optional<std::string> bytes;
  if (key.key == "tab") {
    bytes = shift ? std::string("\x1b[Z") : std::string("\t");
  } else if (key.key == "enter") {
    bytes = "\r";
  } else if (key.key == "escape") {
    bytes = std::string(1, kEsc);
  } else if (key.key == "backspace") {
    bytes = std::string(1, backspace_sends_ctrl_h && !ctrl ? '\x08' : '\x7f');
  } else if (ctrl) {
    if (auto c = control_byte(key)) bytes = std::string(1, *c);
  } else if (alt && key.typed && !key.typed->empty()) {
    bytes = *key.typed;
  }
  if (!bytes) return std::nullopt;
  if (alt) bytes->insert(bytes->begin(), kEsc);
  return bytes;
}

}  // namespace korvane::terminal
