#include "app/startup/session_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/startup/link_password.h"
#include "app/startup/letter_case.h"
#include "base/session_text.h"

namespace korvane::startup {
namespace {

constexpr std::size_t kMaxSessionBytes = 1024 * 1024;

}  // namespace

SessionFile read_session_file(const std::string& path) {
  SessionFile file{path, SessionMissing{}};
  // Without blocking: a FIFO or a terminal named here must not hold the start for good.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno != ENOENT) file.text = SessionFailed{std::strerror(errno)};
    return file;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = errno;
    file.text = SessionFailed{S_ISDIR(st.st_mode) ? std::strerror(EISDIR)
                              : st.st_mode != 0   ? std::string("not a regular file")
                                                  : std::strerror(err)};
    ::close(fd);
    return file;
  }
  std::string bytes;
  bytes.resize(kMaxSessionBytes);
  std::size_t filled = 0;
  while (filled < kMaxSessionBytes) {
    const ssize_t n = ::read(fd, bytes.data() + filled, kMaxSessionBytes - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      file.text = SessionFailed{std::strerror(errno)};
      ::close(fd);
      return file;
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(filled);
  file.text = base::decode_session_text(bytes);
  return file;
}

}  // namespace korvane::startup
