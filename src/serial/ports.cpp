#include "serial/ports.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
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

// The name without its trailing digits, and their value (none without digits, or when
// it does not fit).
struct PortSortKey {
  std::string_view prefix;
  std::optional<std::uint64_t> number;
};

PortSortKey port_sort_key(std::string_view name) {
  std::size_t start = name.size();
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  PortSortKey key{name.substr(0, start), std::nullopt};
  if (start == name.size()) return key;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(name.data() + start, name.data() + name.size(), value);
  if (ec == std::errc() && end == name.data() + name.size()) key.number = value;
  return key;
}

bool port_before(const std::string& a, const std::string& b) {
  const PortSortKey ka = port_sort_key(a), kb = port_sort_key(b);
  if (ka.prefix != kb.prefix) return ka.prefix < kb.prefix;
  if (ka.number != kb.number) return ka.number < kb.number;  // none comes first
  return a < b;
}

}  // namespace

std::vector<std::string> sort_port_names(std::vector<std::string> names) {
  std::stable_sort(names.begin(), names.end(), port_before);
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
