#pragma once

// The descriptor of an open port: a test reads the line settings the port applied.

#include "serial/port.h"

namespace korvane::serial {

struct SerialPortWatch {
  static int fd(const SerialPort& port) { return port.fd_; }
};

namespace testing {

inline int fd(const SerialPort& port) {
  return SerialPortWatch::fd(port);
}

}  // namespace testing
}  // namespace korvane::serial
