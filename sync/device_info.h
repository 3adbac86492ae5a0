#pragma once

#include <string>

namespace korvane::sync {

// How a device describes itself in its snapshot: the computer's name, its platform, and
// the program with its version.
struct DeviceInfo {
  std::string name;
  std::string platform;
  std::string app;
  bool operator==(const DeviceInfo&) const = default;
};

}  // namespace korvane::sync
