#pragma once

// The serial ports of this computer, for the host dialog's port list.

#include <filesystem>
#include <string>
#include <vector>

namespace korvane::serial {

// Sorted as plain text, byte by byte (ttyS10 before ttyS2); equal names once.
std::vector<std::string> sort_port_names(std::vector<std::string> names);

// The device paths ("/dev/" and the name) of the ttys under `class_folder` (the kernel's
// /sys/class/tty) that have a device behind them and a node under `dev_folder`; a port
// of the serial core whose type is unknown (a ttyS the kernel made without a UART) is
// left out. Nothing is opened, so no modem line of an attached device changes. Empty
// when there are none or the folder cannot be read. Blocking: callers run it off the UI
// thread.
std::vector<std::string> list_serial_ports(const std::filesystem::path& class_folder = "/sys/class/tty",
                                           const std::filesystem::path& dev_folder = "/dev");

}  // namespace korvane::serial
