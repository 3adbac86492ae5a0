#pragma once

// What a serial terminal opens: apart from the other targets, so that serial lines
// need nothing of the network connections.

#include <string>

#include "hosts/model/records.h"

namespace korvane::hosts {

struct SerialTarget {
  std::string device;
  SerialSettings settings;
};

}  // namespace korvane::hosts
