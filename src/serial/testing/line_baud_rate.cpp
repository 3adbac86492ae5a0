/*
 * Asks the kernel for the line settings behind a descriptor and returns their output speed.
 */
#include "serial/testing/line_baud_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace korvane::serial::testing {

std::uint32_t line_baud_rate(int fd) {
  struct termios2 tio {};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return 0;
  return tio.c_ospeed;
}

}  // namespace korvane::serial::testing
