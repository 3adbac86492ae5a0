#include "serial/ports.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace korvane::serial {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool key_less(const std::string& a, const std::string& b) {
  PortSortKey ka = serial_port_sort_key(a), kb = serial_port_sort_key(b);
  if (ka.prefix != kb.prefix) return ka.prefix < kb.prefix;
  if (ka.number != kb.number) {
    if (!ka.number) return true;
    if (!kb.number) return false;
    return *ka.number < *kb.number;
  }
  return a < b;
}

// The kernel makes ttyS0..ttyS31 whether or not a UART answers; only those it found
// report a port type.
bool has_uart(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EACCES || errno == EBUSY;  // someone's port: list it
  serial_struct info{};
  const bool found = ::ioctl(fd, TIOCGSERIAL, &info) != 0 || info.type != PORT_UNKNOWN;
  ::close(fd);
  return found;
}

}  // namespace

PortSortKey serial_port_sort_key(std::string_view name) {
  std::size_t start = name.size();
  while (start > 0 && is_digit(name[start - 1])) --start;
  PortSortKey key{name.substr(0, start), std::nullopt};
  if (start == name.size()) return key;
  std::uint64_t value = 0;
  for (char c : name.substr(start)) {
    std::uint64_t digit = std::uint64_t(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return key;
    value = value * 10 + digit;
  }
  key.number = value;
  return key;
}

std::vector<std::string> sort_port_names(std::vector<std::string> names) {
  std::stable_sort(names.begin(), names.end(), key_less);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::vector<std::string> list_serial_ports() {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it("/dev/serial/by-id", ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().string());
  ec.clear();
  for (fs::directory_iterator it("/dev", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (file.starts_with("ttyUSB") || file.starts_with("ttyACM")) {
      names.push_back(it->path().string());
    } else if (file.starts_with("ttyS") && file.size() > 4 && is_digit(file[4]) && has_uart(it->path().string())) {
      names.push_back(it->path().string());
    }
  }
  return sort_port_names(std::move(names));
}

}  // namespace korvane::serial
