#pragma once

// "settings.json": the strict reader (with the reader's message, line and column on
// failure), the pretty-printed writer and the atomic save.

#include <expected>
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

// Creates the folder, writes "<path>.tmp" (0600), flushes it, renames it over `path`
// and flushes the folder.
std::expected<void, std::string> save_settings(const std::filesystem::path& path,
                                               const AppSettings& settings);

}  // namespace korvane::settings
