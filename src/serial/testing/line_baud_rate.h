#pragma once

// The output speed a tty has now, any rate included: a test checks what the port applied.
// Its source reads termios2, which cannot share a unit with the C library's termios.

#include <cstdint>

namespace korvane::serial::testing {

// 0 when it cannot be read.
std::uint32_t line_baud_rate(int fd);

}  // namespace korvane::serial::testing
