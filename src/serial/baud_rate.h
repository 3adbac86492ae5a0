#pragma once

// Any baud rate on a Linux tty: termios2 with BOTHER. Kept apart because the kernel's
// termios header cannot share a translation unit with the C library's.

#include <cstdint>

namespace korvane::serial {

// 0 when applied, else errno.
int apply_baud_rate(int fd, std::uint32_t baud);

}  // namespace korvane::serial
