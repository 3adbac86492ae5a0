#pragma once

// The serial ports of this computer, for the host dialog's port list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::serial {

// A name splits into the text before its trailing digits and those digits as a number
// (none when it does not end in a digit or the number does not fit 64 bits).
struct PortSortKey {
  std::string_view prefix;
  std::optional<std::uint64_t> number;
};
PortSortKey serial_port_sort_key(std::string_view name);

// Prefixes byte by byte, then no number before a number, numbers by value, then whole
// names; equal names once.
std::vector<std::string> sort_port_names(std::vector<std::string> names);

// Device paths under /dev/serial/by-id, /dev/ttyS* that have a UART behind them,
// /dev/ttyUSB* and /dev/ttyACM*. Empty when there are none or the folders cannot be
// read. Blocking: callers run it off the UI thread.
std::vector<std::string> list_serial_ports();

}  // namespace korvane::serial
