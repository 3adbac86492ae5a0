#include "terminal/direct_input.h"

#include <unistd.h>

#include <cerrno>

namespace korvane::terminal {

bool DirectInput::write(std::string_view bytes, const std::function<void(std::string_view)>& queue_rest) {
  std::lock_guard lock(mutex_);
  if (fd_ < 0 || busy_ || !queue_empty_ || !queue_empty_()) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += std::size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // full, or failing: the transport's own write waits for room or reports it
    }
  }
  if (done == 0) return false;
  // Under the lock: the rest is queued before the transport can take anything sent later.
  if (done < bytes.size()) queue_rest(bytes.substr(done));
  return true;
}

void DirectInput::open(int fd, std::function<bool()> queue_empty) {
  std::lock_guard lock(mutex_);
  fd_ = fd;
  queue_empty_ = std::move(queue_empty);
}

void DirectInput::close() {
  std::lock_guard lock(mutex_);
  fd_ = -1;
  queue_empty_ = nullptr;
}

void DirectInput::set_busy(bool busy) {
  std::lock_guard lock(mutex_);
  busy_ = busy;
}

}  // namespace korvane::terminal
