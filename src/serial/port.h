#pragma once

// An open serial line: termios in raw mode with the host's line settings, reads that
// give up after 200 ms of silence, writes that give up after 10 s, and the break.
// Reads and writes may run at the same time on two threads.

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <termios.h>

#include "hosts/model/records.h"

namespace korvane::serial {

inline constexpr auto kReadLimit = std::chrono::milliseconds(200);
inline constexpr auto kWriteLimit = std::chrono::seconds(10);

struct OpenError {
  enum class Kind { NotFound, PermissionDenied, Busy, Other };
  Kind kind = Kind::Other;
  int code = 0;  // errno
};

// What one read gave.
struct ReadResult {
  enum class Kind { Data, TimedOut, End, Failed };
  Kind kind = Kind::TimedOut;
  std::size_t count = 0;
  int code = 0;  // Failed: errno
};

class SerialPort {
 public:
  explicit SerialPort(int fd) : fd_(fd) {}
  SerialPort(SerialPort&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  SerialPort& operator=(SerialPort&&) = delete;
  SerialPort(const SerialPort&) = delete;
  ~SerialPort();

  // Returns as soon as bytes are there, or after kReadLimit with TimedOut.
  ReadResult read(char* buffer, std::size_t size);
  // Waits, with no time limit, until the port has something to read (or has failed) or
  // `stop` (an eventfd) is readable; false for a stop.
  bool wait_readable(int stop);
  // All bytes, or the errno of the failure (ETIMEDOUT once kWriteLimit has passed).
  std::expected<void, int> write_all(std::string_view bytes, std::chrono::milliseconds limit = kWriteLimit);
  // The line held in the break condition.
  bool set_break();
  bool clear_break();

 private:
  friend struct SerialPortWatch;  // the tests' look at the line's settings (testing/)
  int fd_ = -1;
};

// Raw mode with the character size, parity, stop bits and flow control of the
// settings; the speed is set apart (any rate, not only the classic ones).
void make_line_settings(termios& tio, const hosts::SerialSettings& settings);

// Opens `device` for reading and writing, takes it for this program alone (a second
// open, by another tab or another program that locks ports, is Busy), applies the
// settings in raw mode and leaves DTR low (RTS too, unless RTS/CTS drives it).
std::expected<SerialPort, OpenError> open_serial_port(const std::string& device, const hosts::SerialSettings& settings);

// The translated text of a failed open. Permission denied names the group that owns
// the device, which the user can join.
std::string describe_serial_open_error(const std::string& device, const OpenError& error);

// Opens and closes the port at once: nothing, or the text of the failure.
std::expected<void, std::string> test_serial_port(const std::string& device, const hosts::SerialSettings& settings);

}  // namespace korvane::serial
