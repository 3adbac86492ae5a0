#include "base/os_random.h"

#include <sys/random.h>
#include <sys/types.h>

#include <cerrno>

namespace korvane::base {

bool fill_os_random(void* out, std::size_t size) {
  auto* bytes = static_cast<char*>(out);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = getrandom(bytes + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

std::uint32_t os_random_u32() {
  std::uint32_t value = 0;
  if (!fill_os_random(&value, sizeof value)) return 0;
  return value;
}

std::uint64_t os_random_u64() {
  std::uint64_t value = 0;
  if (!fill_os_random(&value, sizeof value)) return 0;
  return value;
}

}  // namespace korvane::base
