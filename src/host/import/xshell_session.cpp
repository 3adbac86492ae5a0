#include "host/import/xshell_session.h"

#include <algorithm>
#include <cctype>

#include "base/unicode.h"
#include "host/import/import_text.h"

namespace korvane::host {
namespace {

std::string trimmed(std::string_view text) {
  return std::string(base::trim_unicode_white(text));
}

// The next line without its end of line ("\n", "\r\n" or a lone "\r"); `rest` moves past it.
std::string_view next_line(std::string_view& rest) {
  const auto end = rest.find_first_of("\r\n");
  const std::string_view line = rest.substr(0, end);
  if (end == std::string_view::npos) {
    rest = {};
  } else {
    const bool pair = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n';
    rest.remove_prefix(end + (pair ? 2 : 1));
  }
  return line;
}

}  // namespace

std::optional<std::string> ini_value(std::string_view text, std::string_view section, std::string_view key) {
  bool searched = false;
  while (!text.empty()) {
    const std::string_view line = base::trim_unicode_white(next_line(text));
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      searched = ascii_iequals(base::trim_unicode_white(line.substr(1, line.size() - 2)), section);
      continue;
    }
    if (!searched) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (ascii_iequals(base::trim_unicode_white(line.substr(0, equals)), key)) return trimmed(line.substr(equals + 1));
  }
  return std::nullopt;
}

std::optional<std::uint16_t> parse_integer_field(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

XshellSession read_xshell_session(std::string_view text) {
  XshellSession session;
  if (auto protocol = ini_value(text, "CONNECTION", "Protocol")) {
    std::ranges::transform(*protocol, protocol->begin(), [](unsigned char c) { return std::toupper(c); });
    session.protocol = std::move(*protocol);
  }
  session.address = ini_value(text, "CONNECTION", "Host").value_or(std::string());
  if (auto port = ini_value(text, "CONNECTION", "Port"); port && !port->empty()) session.port = std::move(*port);
  session.user = ini_value(text, "CONNECTION:AUTHENTICATION", "UserName").value_or(std::string());
  return session;
}

}  // namespace korvane::host
