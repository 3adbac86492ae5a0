#include "keys/key_file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/secure.h"

namespace korvane::keys {

std::optional<SecretBytes> read_key_file(const std::filesystem::path& path) {
  // Open without blocking and accept only a regular file, so that a key path naming a pipe
  // or a device cannot hang whoever reads it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  SecretBytes out;
  out.reserve(kMaxKeyFileSize + 1);
  std::uint8_t buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || out.size() + static_cast<std::size_t>(n) > kMaxKeyFileSize) {
      ::close(fd);
      base::secure_zero(buf, sizeof buf);
      return std::nullopt;  // `out` wipes itself
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  base::secure_zero(buf, sizeof buf);
  return out;
}

}  // namespace korvane::keys
