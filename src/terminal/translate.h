#pragma once

// Texts of the terminal: the translated texts it builds on any thread, and the cleaning
// of what a program sends for titles and notifications.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "i18n/lookup.h"

namespace korvane::terminal {

// The text of `key` in the interface language of the moment, placeholders filled; the
// key itself when no catalog holds it.
std::string tr(std::string_view key, const i18n::Args& args = {});

// An operating-system error as messages show it: "<system text> (os error <n>)".
std::string os_error_text(int err);

// The tab title a program's title text gives: controls dropped, at most 80 characters
// kept; nothing when what is left is blank.
std::optional<std::string> title_from_program(std::string_view text);

// Words of the text (split at white space and controls) joined by one space; cut to
// `limit` characters with a trailing ellipsis.
std::string clean_single_line(std::string_view text, std::size_t limit);

}  // namespace korvane::terminal
