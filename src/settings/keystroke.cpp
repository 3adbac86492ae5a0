#include "settings/keystroke.h"

#include <array>

namespace korvane::settings {
namespace {

// The binding notation of the key map: "fn-", "ctrl-", "alt-", "win-", "shift-" in
// any order, then one key name (a printable non-capital character, or a lower-case word).
bool valid_key_name(std::string_view key) {
  if (key.empty()) return false;
  if (key.size() == 1) {
    char c = key.front();
    return c > ' ' && c < 0x7f && !(c >= 'A' && c <= 'Z');
  }
  for (char c : key) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

struct Prefix {
  std::string_view text;
  bool Keystroke::*flag;
};

constexpr std::array<Prefix, 5> kPrefixes{{
    {"fn-", &Keystroke::function},
    {"ctrl-", &Keystroke::ctrl},
    {"alt-", &Keystroke::alt},
    {"win-", &Keystroke::platform},
    {"shift-", &Keystroke::shift},
}};

}  // namespace

std::optional<Keystroke> parse_keystroke(std::string_view text) {
  Keystroke result;
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (const auto& prefix : kPrefixes) {
      if (text.size() > prefix.text.size() && text.starts_with(prefix.text)) {
        result.*prefix.flag = true;
        text.remove_prefix(prefix.text.size());
        stripped = true;
      }
    }
  }
  if (!valid_key_name(text)) return std::nullopt;
  result.key = std::string(text);
  return result;
}

}  // namespace korvane::settings
