#pragma once

// The cleaning of what a program sends for titles and notifications.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::terminal {

// The tab title a program's title text gives: controls dropped, at most 80 characters
// kept; nothing when what is left is blank.
std::optional<std::string> title_from_program(std::string_view text);

// Words of the text (split at white space and controls) joined by one space; cut to
// `limit` characters with a trailing ellipsis.
std::string clean_single_line(std::string_view text, std::size_t limit);

}  // namespace korvane::terminal
