#include "base/os_random.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace korvane::base {

namespace {

// Where getrandom(2) is refused (an old kernel, a filter that forbids it), the kernel's
// device gives the same bytes.
bool read_urandom(char* bytes, std::size_t size) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, bytes + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return got == size;
}

}  // namespace

bool fill_os_random(void* out, std::size_t size) {
  auto* bytes = static_cast<char*>(out);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = getrandom(bytes + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return read_urandom(bytes + got, size - got);
    got += static_cast<std::size_t>(n);
  }
  return true;
}

std::uint64_t os_random_u64() {
  std::uint64_t value = 0;
  if (!fill_os_random(&value, sizeof value)) return 0;
  return value;
}

}  // namespace korvane::base
