#include "cli/instance_socket.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <utility>

#include "base/atomic_file.h"

namespace korvane::cli {
namespace fs = std::filesystem;
namespace {

SocketError os_error(int code, const std::string& what, SocketError::Kind kind = SocketError::Kind::Other) {
  return {kind, code, what + ": " + std::strerror(code)};
}

std::expected<sockaddr_un, SocketError> socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) return std::unexpected(os_error(ENAMETOOLONG, text));
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// Where earlier versions kept the lock, beside the socket.
fs::path old_lock_beside(const fs::path& socket_path) {
  fs::path lock = socket_path;
  lock += ".lock";
  return lock;
}

// The open file is still the one at `path`: nobody removed or replaced it since.
bool still_at_path(int fd, const fs::path& path) {
  struct stat opened {
  }, named{};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

constexpr std::chrono::milliseconds kBacklogWait{5000};

// How long a blocking send, and a connect that waits for room in the backlog, may wait;
// zero: no limit.
std::expected<void, SocketError> set_send_limit(int fd, std::chrono::milliseconds limit) {
  timeval wait{};
  wait.tv_sec = static_cast<time_t>(limit.count() / 1000);
  wait.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait) != 0)
    return std::unexpected(os_error(errno, "SO_SNDTIMEO"));
  return {};
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::expected<void, SocketError> check_private_dir(const fs::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(os_error(errno, dir.string()));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return std::unexpected(
        SocketError{SocketError::Kind::NotPrivate, EPERM, dir.string() + ": not a private folder of this user"});
  return {};
}

std::expected<void, SocketError> prepare_private_dir(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(os_error(errno, dir.string()));
  // Our own folder that others may enter is closed again; anyone else's is refused.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
    ::chmod(dir.c_str(), 0700);
  return check_private_dir(dir);
}

std::expected<uid_t, SocketError> peer_uid(int fd) {
  ucred cred{};
  socklen_t size = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
    return std::unexpected(os_error(errno, "SO_PEERCRED"));
  return cred.uid;
}

InstanceLock::~InstanceLock() {
  if (fd_) ::unlink(path_.c_str());
}

std::expected<InstanceLock, SocketError> InstanceLock::acquire(const fs::path& lock_path, const fs::path& socket_path) {
  if (auto made = base::create_private_dirs(lock_path.parent_path()); !made)
    return std::unexpected(SocketError{SocketError::Kind::Other, 0, made.error().message});
  InstanceLock lock;
  lock.path_ = lock_path;
  // An ended holder removes the file while it still holds it; a file taken just before
  // that is no longer the lock, so try again with the new one.
  for (;;) {
    UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return std::unexpected(os_error(errno, lock_path.string()));
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      return std::unexpected(os_error(err, lock_path.string(),
                                      err == EWOULDBLOCK ? SocketError::Kind::AddressInUse : SocketError::Kind::Other));
    }
    if (!still_at_path(fd.get(), lock_path)) continue;
    lock.fd_ = std::move(fd);
    break;
  }
  const std::string text = socket_path.string();
  if (::ftruncate(lock.fd_.get(), 0) != 0 ||
      ::pwrite(lock.fd_.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
    return std::unexpected(os_error(errno, lock_path.string()));
  return lock;
}

namespace {

std::mutex claimed_mutex;

std::optional<InstanceLock>& claimed() {
  static std::optional<InstanceLock> lock;
  return lock;
}

}  // namespace

void keep_claimed_lock(InstanceLock lock) {
  std::lock_guard guard(claimed_mutex);
  claimed() = std::move(lock);
}

std::optional<InstanceLock> take_claimed_lock(const fs::path& lock_path) {
  std::lock_guard guard(claimed_mutex);
  auto& held = claimed();
  if (!held || held->path() != lock_path) return std::nullopt;
  return std::exchange(held, std::nullopt);
}

std::expected<void, SocketError> hold_instance_lock(const fs::path& lock_path, const fs::path& socket_path) {
  {
    std::lock_guard guard(claimed_mutex);
    if (claimed() && claimed()->path() == lock_path) return {};
  }
  auto lock = InstanceLock::acquire(lock_path, socket_path);
  if (!lock) return std::unexpected(lock.error());
  keep_claimed_lock(std::move(*lock));
  return {};
}

std::optional<fs::path> locked_instance_socket(const fs::path& lock_path) {
  UniqueFd fd(::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return std::nullopt;
  char buffer[sizeof(sockaddr_un{}.sun_path)];
  const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
  if (n <= 0) return std::nullopt;
  return fs::path(std::string(buffer, static_cast<std::size_t>(n)));
}

InstanceListener::~InstanceListener() {
  // Remove the name only while still holding the lock, so a successor's socket survives.
  if (socket_ && lock_) ::unlink(path_.c_str());
}

std::expected<void, SocketError> InstanceListener::serve_socket(InstanceListener& listener) {
  const fs::path& socket_path = listener.path_;
  auto address = socket_address(socket_path);
  if (!address) return std::unexpected(address.error());
  // Whoever held the lock before has ended: what is left at the name is dead, and so is
  // a lock file of the former layout beside it.
  ::unlink(socket_path.c_str());
  ::unlink(old_lock_beside(socket_path).c_str());

  listener.socket_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.socket_) return std::unexpected(os_error(errno, "socket"));
  if (::bind(listener.socket_.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    const int err = errno;
    listener.socket_.reset();
    return std::unexpected(os_error(err, socket_path.string(),
                                    err == EADDRINUSE ? SocketError::Kind::AddressInUse : SocketError::Kind::Other));
  }
  ::chmod(socket_path.c_str(), 0600);
  if (::listen(listener.socket_.get(), 64) != 0) return std::unexpected(os_error(errno, socket_path.string()));
  return {};
}

std::expected<InstanceListener, SocketError> InstanceListener::listen(const fs::path& socket_path,
                                                                      const fs::path& lock_path) {
  if (auto dir = prepare_private_dir(socket_path.parent_path()); !dir) return std::unexpected(dir.error());
  InstanceListener listener;
  listener.path_ = socket_path;
  listener.lock_ = take_claimed_lock(lock_path);
  if (!listener.lock_) {
    auto lock = InstanceLock::acquire(lock_path, socket_path);
    if (!lock) return std::unexpected(lock.error());
    listener.lock_ = std::move(*lock);
  }
  if (auto served = serve_socket(listener); !served) {
    // The process goes on without a socket but keeps the data folder from other copies.
    keep_claimed_lock(std::move(*listener.lock_));
    return std::unexpected(served.error());
  }
  return listener;
}

std::expected<UniqueFd, SocketError> connect_instance_socket(const fs::path& socket_path) {
  if (auto dir = check_private_dir(socket_path.parent_path()); !dir) return std::unexpected(dir.error());
  auto address = socket_address(socket_path);
  if (!address) return std::unexpected(address.error());

  // A full backlog: the connect waits for room, woken as the instance accepts, for at most
  // 5 s in all (the socket's send time limit, which a Unix socket's connect keeps to).
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(os_error(errno, "socket"));
  if (auto limited = set_send_limit(fd.get(), kBacklogWait); !limited) return std::unexpected(limited.error());
  int connected = 0;
  do {
    connected = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
  } while (connected != 0 && errno == EINTR);
  if (connected != 0) return std::unexpected(os_error(errno, socket_path.string()));
  // The request and its answer are written and read without a limit, as before the wait.
  if (auto unlimited = set_send_limit(fd.get(), std::chrono::milliseconds(0)); !unlimited)
    return std::unexpected(unlimited.error());
  auto uid = peer_uid(fd.get());
  if (!uid) return std::unexpected(uid.error());
  if (*uid != ::geteuid())
    return std::unexpected(
        SocketError{SocketError::Kind::NotPrivate, EPERM, socket_path.string() + ": served by another user"});
  return fd;
}

}  // namespace korvane::cli
