#include "settings/keystroke.h"

#include <vector>

namespace korvane::settings {

std::optional<Keystroke> parse_keystroke(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto dash = text.find('-', start);
    if (dash == std::string_view::npos) {
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, dash - start));
    start = dash + 1;
  }
  // A trailing "-" names the minus key itself ("ctrl--").
  if (parts.size() >= 2 && parts.back().empty() && parts[parts.size() - 2].empty()) {
    parts.pop_back();
    parts.back() = "-";
  }
  Keystroke k;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string_view m = parts[i];
    if (m == "ctrl") {
      k.ctrl = true;
    } else if (m == "alt") {
      k.alt = true;
    } else if (m == "shift") {
      k.shift = true;
    } else if (m == "cmd" || m == "super" || m == "win" || m == "platform") {
      k.platform = true;
    } else if (m == "fn") {
      k.function = true;
    } else {
      return std::nullopt;
    }
  }
  if (parts.back().empty()) return std::nullopt;
  for (char c : parts.back()) {
    if (static_cast<unsigned char>(c) <= 0x20) return std::nullopt;
  }
  k.key = std::string(parts.back());
  return k;
}

}  // namespace korvane::settings
