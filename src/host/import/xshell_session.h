#pragma once

// The INI session files of Xshell (".xsh"): the values a connection is made from, read
// from text already decoded to UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::host {

// The trimmed value of `key` in every section named `section` (both without regard to
// ASCII case); the first matching line wins. Lines before the first section header and
// lines without "=" never match.
std::optional<std::string> ini_value(std::string_view text, std::string_view section, std::string_view key);

// A port written as an optional "+" and decimal digits, 1 to 65535; none otherwise.
std::optional<std::uint16_t> parse_integer_field(std::string_view text);

struct XshellSession {
  std::string protocol;             // ASCII upper case; empty when the file names none
  std::string address;              // trimmed; empty when absent
  std::optional<std::string> port;  // as written, trimmed; none when absent or blank
  std::string user;                 // trimmed; empty when absent
};

XshellSession read_xshell_session(std::string_view text);

}  // namespace korvane::host
