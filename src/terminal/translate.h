#pragma once

// The translated texts that the terminal builds on any thread.

#include <chrono>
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

// A latency probe's result; nothing: it timed out.
std::string latency_text(std::optional<std::chrono::nanoseconds> round_trip);

}  // namespace korvane::terminal
