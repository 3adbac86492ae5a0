#include "base/atomic_file.h"
#include "base/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane::base {
namespace {

std::string describe(const std::filesystem::path& path, int err) {
  return path.string() + ": " + std::strerror(err);
}

FileError file_error(const std::filesystem::path& path, int err) {
  return {describe(path, err), std::strerror(err)};
}

using Fd = UniqueFd;

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Follows a chain of symbolic links to the file at its end (the path itself when it is not
// a link), so that a user's dotfile linked into a repository stays a link and the file it
// names gets the new content.
std::expected<std::filesystem::path, FileError> link_target(const std::filesystem::path& path) {
  std::filesystem::path at = path;
  // As many hops as the kernel follows before it gives up with ELOOP.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::error_code ec;
    const std::filesystem::path next = std::filesystem::read_symlink(at, ec);
    if (ec) return std::unexpected(file_error(at, ec.value()));
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return std::unexpected(file_error(path, ELOOP));
}

}  // namespace

std::expected<void, FileError> write_file_atomically(const std::filesystem::path& given, std::string_view content,
                                                     std::string_view tmp_suffix, unsigned mode) {
  auto target = link_target(given);
  if (!target) return std::unexpected(target.error());
  const std::filesystem::path& path = *target;
  std::filesystem::path tmp = path;
  tmp += std::string(tmp_suffix);
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (fd.get() < 0) return std::unexpected(file_error(tmp, errno));
  // A temporary file left by an earlier crash keeps its old mode through O_TRUNC.
  if (::fchmod(fd.get(), mode) != 0) return std::unexpected(file_error(tmp, errno));
  if (!write_all(fd.get(), content) || ::fsync(fd.get()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(file_error(tmp, err));
  }
  if (::close(fd.release()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(file_error(tmp, err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(file_error(path, err));
  }
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dfd.get() >= 0) ::fsync(dfd.get());
  return {};
}

namespace {

ReadError too_large(const std::filesystem::path& path, std::size_t max_bytes) {
  return ReadError{path.string() + ": larger than " + std::to_string(max_bytes) + " bytes", false};
}

// Reads to the end, or fails once more than `max_bytes` came.
std::expected<std::string, ReadError> read_to_end(int fd, const std::filesystem::path& path, std::size_t max_bytes) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadError{describe(path, errno), false});
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > max_bytes) return std::unexpected(too_large(path, max_bytes));
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace

std::expected<std::string, ReadError> read_file(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(ReadError{describe(path, errno), errno == ENOENT});
  return read_to_end(fd.get(), path, std::string().max_size());
}

std::expected<std::string, ReadError> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
  // Non-blocking so that opening a pipe does not wait for a writer.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return std::unexpected(ReadError{describe(path, errno), errno == ENOENT});
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(ReadError{describe(path, errno), false});
  if (!S_ISREG(st.st_mode)) return std::unexpected(ReadError{path.string() + ": not a regular file", false});
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return std::unexpected(too_large(path, max_bytes));
  // The file may also grow while it is read.
  return read_to_end(fd.get(), path, max_bytes);
}

std::expected<void, FileError> create_private_dirs(const std::filesystem::path& dir, unsigned mode) {
  if (dir.empty()) return {};
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return {};
  if (auto parent = dir.parent_path(); !parent.empty() && parent != dir) {
    if (auto r = create_private_dirs(parent, mode); !r) return r;
  }
  if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) {
    return std::unexpected(file_error(dir, errno));
  }
  return {};
}

namespace {

// Clears the group and other permission bits of the file that `fd` names.
std::expected<void, FileError> drop_shared_bits(int fd, const std::filesystem::path& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(file_error(path, errno));
  if ((st.st_mode & 077) == 0) return {};
  if (::fchmod(fd, st.st_mode & 07700) != 0) return std::unexpected(file_error(path, errno));
  return {};
}

}  // namespace

std::expected<void, FileError> make_private_file(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600));
  if (fd.get() < 0) return std::unexpected(file_error(path, errno));
  return drop_shared_bits(fd.get(), path);
}

std::expected<void, FileError> make_private_dir(const std::filesystem::path& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(file_error(dir, errno));
  }
  return drop_shared_bits(fd.get(), dir);
}

}  // namespace korvane::base
