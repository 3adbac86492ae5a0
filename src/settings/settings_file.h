#pragma once

// "settings.json": the strict reader (with the reader's message, line and column on
// failure), the pretty-printed writer and the atomic save.

#include <cstdint>
#include <expected>
#include <optional>
#include <filesystem>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace korvane::settings {

// The whole file's bytes to a record; on failure the message followed by
// " at line L column C".
std::expected<AppSettings, std::string> parse_settings(std::string_view bytes);

// The record as the file holds it: two-space indent, "\n" line ends, no final line feed.
// Fails only for a path without a UTF-8 form.
std::expected<std::string, std::string> serialize_settings(const AppSettings& settings);

// A rule colour: optional "#" and six hex digits, blanks around allowed; 0x00RRGGBB.
std::optional<std::uint32_t> parse_rule_color(std::string_view text);
// "#" and six lower-case hex digits.
std::string format_rule_color(std::uint32_t color);

// The URL without "user:password@" in its authority; a password never reaches the file.
std::string strip_url_userinfo(std::string_view url);
// The user name of the URL's authority, if it has one.
std::optional<std::string> url_user_name(std::string_view url);

// Creates the folder, writes "<path>.tmp" (0600), flushes it, renames it over `path`
// and flushes the folder.
std::expected<void, std::string> save_settings(const std::filesystem::path& path, const AppSettings& settings);

}  // namespace korvane::settings
