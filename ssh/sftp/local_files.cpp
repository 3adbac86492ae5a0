/*
 * Reads the local file system through POSIX calls and turns the answers into the types the
 * transfer code shares, with failures returned as errors that carry errno and the path. Links are
 * described as links in the metadata and listing calls; resolving a whole path is left to
 * canonical_local_path, whose results suit the purely textual test in lies_inside.
 */
#include "ssh/sftp/local_files.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace korvane::ssh::sftp {

FileMetadata local_metadata(const struct stat& st) {
  FileMetadata m;
  if (S_ISLNK(st.st_mode))
    m.kind = FileKind::Symlink;
  else if (S_ISDIR(st.st_mode))
    m.kind = FileKind::Directory;
  else if (S_ISREG(st.st_mode))
    m.kind = FileKind::File;
  else
    m.kind = FileKind::Other;
  m.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  // The field holds 32-bit seconds, 0 to 4294967295; a time outside that stays unset rather than
  // wrapping round.
  if (st.st_mtim.tv_sec >= 0 && st.st_mtim.tv_sec <= 0xFFFFFFFFll)
    m.modified = static_cast<std::uint32_t>(st.st_mtim.tv_sec);
  m.permissions = static_cast<std::uint32_t>(st.st_mode);
  return m;
}

Result<std::optional<struct stat>> local_lstat(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return st;
  if (errno == ENOENT) return std::optional<struct stat>{};
  return std::unexpected(io_error(errno, path.string()));
}

Result<std::vector<LocalEntry>> list_local_entries(const std::filesystem::path& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return std::unexpected(io_error(errno, folder.string()));
  std::vector<LocalEntry> out;
  for (;;) {
    // readdir returns null both at the end and on failure; only a cleared errno tells them apart.
    errno = 0;
    const dirent* e = ::readdir(dir.get());
    if (e == nullptr) {
      if (errno != 0) return std::unexpected(io_error(errno, folder.string()));
      break;
    }
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // An entry that can't be examined keeps its own error, so one bad name doesn't end the
    // listing.
    Result<struct stat> stat_result = st;
    if (::fstatat(::dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
      stat_result = st;
    else
      stat_result = std::unexpected(io_error(errno, (folder / name).string()));
    out.push_back(LocalEntry{std::move(name), std::move(stat_result)});
  }
  return out;
}

Result<std::string> local_link_target(const std::filesystem::path& path) {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
  if (n < 0) return std::unexpected(io_error(errno, path.string()));
  // readlink writes no closing NUL; its count is the length.
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

Result<std::filesystem::path> canonical_local_path(const std::filesystem::path& path) {
  std::unique_ptr<char, void (*)(void*)> out(::realpath(path.c_str(), nullptr), &std::free);
  if (!out) return std::unexpected(io_error(errno, path.string()));
  return std::filesystem::path(out.get());
}

// Strictly inside: equal paths give false. Comparing whole components keeps "/ab" out of "/a",
// while "/a/b" lies inside both "/a" and "/a/".
bool lies_inside(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto i = inner.begin(), o = outer.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty() && std::next(o) == outer.end()) break;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  for (; i != inner.end(); ++i)
    if (!i->empty()) return true;
  return false;
}

}  // namespace korvane::ssh::sftp
