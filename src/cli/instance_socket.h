#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace korvane::cli {

struct SocketError {
  enum class Kind { AddressInUse, NotPrivate, Other };
  Kind kind = Kind::Other;
  int code = 0;  // errno, when a system call failed
  std::string message;
};

// A file descriptor closed when the object dies.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release();
  void reset();

 private:
  int fd_ = -1;
};

// Creates the socket folder (0700) when missing and checks that it is a real folder,
// owned by this user, that nobody else can enter.
std::expected<void, SocketError> prepare_private_dir(const std::filesystem::path& dir);
// The same check without creating anything.
std::expected<void, SocketError> check_private_dir(const std::filesystem::path& dir);

// The lock that keeps one instance per data folder: a file in the data folder itself, so
// that starts which name their socket differently (with and without XDG_RUNTIME_DIR)
// still meet. It holds the path of the holder's socket, for a second start to reach.
class InstanceLock {
 public:
  // Takes the lock (creating the folder and file when missing) and records
  // `socket_path`; the kind AddressInUse while another live process holds it.
  static std::expected<InstanceLock, SocketError> acquire(const std::filesystem::path& lock_path,
                                                          const std::filesystem::path& socket_path);
  InstanceLock(InstanceLock&&) = default;
  InstanceLock& operator=(InstanceLock&&) = default;
  // Removes the file while still holding it, so nothing of an ended instance is left.
  ~InstanceLock();

  const std::filesystem::path& path() const { return path_; }

 private:
  InstanceLock() = default;
  std::filesystem::path path_;
  UniqueFd fd_;
};

// The lock this process took when it started, kept until its listener takes it over, so
// that the lock is held from the first moment the process decides to be the instance.
void keep_claimed_lock(InstanceLock lock);
std::optional<InstanceLock> take_claimed_lock(const std::filesystem::path& lock_path);
// Makes sure this process holds the lock at `lock_path` (the claimed one, else one taken
// now and kept); fails with AddressInUse while another process holds it.
std::expected<void, SocketError> hold_instance_lock(const std::filesystem::path& lock_path,
                                                    const std::filesystem::path& socket_path);

// The socket that the holder of the lock at `lock_path` recorded; none when there is no
// lock file or it names nothing.
std::optional<std::filesystem::path> locked_instance_socket(const std::filesystem::path& lock_path);

// The listening socket of a data folder, held together with the data folder's lock so
// that only one process serves it (the lock this process claimed at start, else one taken
// now); a socket left behind by a process that died is replaced.
class InstanceListener {
 public:
  static std::expected<InstanceListener, SocketError> listen(const std::filesystem::path& socket_path,
                                                             const std::filesystem::path& lock_path);
  InstanceListener(InstanceListener&&) = default;
  InstanceListener& operator=(InstanceListener&&) = default;
  ~InstanceListener();

  int fd() const { return socket_.get(); }

 private:
  friend struct CliServerWatch;  // the tests' look at the socket's path (testing/)
  InstanceListener() = default;
  // Binds and listens at the listener's path, once its lock is held.
  static std::expected<void, SocketError> serve_socket(InstanceListener& listener);
  std::filesystem::path path_;
  std::optional<InstanceLock> lock_;
  UniqueFd socket_;
};

// Connects to the instance socket; fails when nothing listens, the folder is not
// private, or the peer is not this user. A full backlog is waited out, for up to 5 s.
std::expected<UniqueFd, SocketError> connect_instance_socket(const std::filesystem::path& socket_path);

// The user id of the process at the other end of a connected Unix socket.
std::expected<uid_t, SocketError> peer_uid(int fd);

}  // namespace korvane::cli
