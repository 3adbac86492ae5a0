#pragma once

// The lines a transfer writes into the terminal: sizes, rates, the progress line and
// the line of each outcome.

#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/zmodem/events.h"

namespace korvane::terminal::zmodem {

// "512 B", "1.50 KB", ... "3.00 PB".
std::string format_size(std::uint64_t bytes);
// format_size followed by "/s".
std::string format_rate(std::uint64_t bytes_per_second);

// CR, erase line, the name cut to fit and the figures; no line end.
std::string progress_line(const ev::Progress& p, std::uint64_t columns);

// The bytes an event writes: its line for the terminal.
std::string event_line(const Event& e, std::uint64_t columns);

}  // namespace korvane::terminal::zmodem
