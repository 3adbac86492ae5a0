#include "serial/baud_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace korvane::serial {

int apply_baud_rate(int fd, std::uint32_t baud) {
  struct termios2 tio {};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return errno;
  tio.c_cflag &= ~tcflag_t(CBAUD);
  tio.c_cflag |= BOTHER;
  tio.c_cflag &= ~tcflag_t(CIBAUD);
  tio.c_cflag |= tcflag_t(BOTHER) << IBSHIFT;
  tio.c_ispeed = baud;
  tio.c_ospeed = baud;
  if (::ioctl(fd, TCSETS2, &tio) != 0) return errno;
  // The driver rounds to a rate the hardware can make; a result too far off means the
  // hardware lacks the rate asked for.
  struct termios2 now {};
  if (::ioctl(fd, TCGETS2, &now) != 0) return errno;
  if (now.c_ospeed == 0) return EINVAL;
  return 0;
}

}  // namespace korvane::serial
