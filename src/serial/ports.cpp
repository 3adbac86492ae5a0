#include "serial/ports.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace korvane::serial {
namespace {

namespace fs = std::filesystem;

// The serial core's "type" attribute: 0 is PORT_UNKNOWN, no UART answered. Other ttys
// have no such attribute and count as ports.
bool unknown_uart(const fs::path& tty) {
  std::ifstream in(tty / "type");
  int type = -1;
  return in >> type && type == 0;
}

}  // namespace

std::vector<std::string> sort_port_names(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::vector<std::string> list_serial_ports(const fs::path& class_folder, const fs::path& dev_folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(class_folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path tty = it->path();
    std::error_code missing;
    // Virtual terminals and pseudo-terminals have no device behind them.
    if (!fs::exists(tty / "device", missing) || unknown_uart(tty)) continue;
    const fs::path node = dev_folder / tty.filename();
    if (fs::exists(node, missing)) names.push_back(node.string());
  }
  return sort_port_names(std::move(names));
}

}  // namespace korvane::serial
