/*
 * Does the explorer's local work on Linux: finding the user's folders and mounted drives, and
 * listing, trashing, renaming, creating, reading, saving and opening files. Failures come back as
 * LocalError values, many of them worded by describe_file_error. Reading and saving are tied by a
 * FileStamp: read_local_text returns one, and write_local_text refuses when the file no longer
 * matches the one it is given. The methods keep no state between calls and look each path up
 * afresh.
 */
#include "sftp/local_file_system.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <pwd.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "sftp/describe.h"
#include "ssh/sftp/journal.h"
#include "base/read_rest.h"
#include "base/thread_name.h"
#include "base/unicode.h"

extern char** environ;

namespace korvane::sftp {
namespace {

namespace fs = std::filesystem;
using ssh::sftp::FileKind;

// The Unix epoch counted in 100 ns steps from 1601; adding it moves a Unix time to the scale that
// stamps use.
constexpr std::uint64_t kEpochIn1601 = 116'444'736'000'000'000ull;

LocalError message(std::string text) {
  return LocalError{LocalError::Kind::Message, std::move(text)};
}
LocalError system_error(int code, const fs::path& path) {
  return LocalError{LocalError::Kind::System, path.string() + ": " + std::strerror(code), 0, code};
}

// Counts time in 100 ns steps: an mtime of 1 s and 250 ns gives 10,000,000 + 2 + kEpochIn1601, the
// last 50 ns being dropped. A file dated before 1970 gets no time, and write_local_text takes an
// expected stamp without one as changed.
FileStamp stamp_of(const struct stat& st) {
  FileStamp s{static_cast<std::uint64_t>(st.st_size), std::nullopt, std::nullopt};
  if (st.st_mtim.tv_sec >= 0)
    s.time = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 10'000'000ull +
             static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100 + kEpochIn1601;
  return s;
}

// Empty outside 32 unsigned bits: 4294967295 still fits, one second more does not.
std::optional<std::uint32_t> modified_of(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0 || st.st_mtim.tv_sec > 0xFFFFFFFFll) return std::nullopt;
  return static_cast<std::uint32_t>(st.st_mtim.tv_sec);
}

// The XDG user folder named by `key` in user-dirs.dirs, when it is set and exists.
std::optional<fs::path> xdg_user_dir(std::string_view key, const fs::path& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const fs::path file = (config && *config ? fs::path(config) : home / ".config") / "user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // The key must be followed at once by =, so a longer name that starts with it does not match.
    // Commented lines fail on their leading #.
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
    std::string value = line.substr(key.size() + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // 5 is the length of $HOME: with home /home/u, $HOME/Files becomes /home/u/Files.
    if (value.starts_with("$HOME")) value = home.string() + value.substr(5);
    // A folder set to the home itself counts as not set; otherwise the home would be listed again
    // under another name.
    if (value.empty() || value == home.string() || value == home.string() + "/") return std::nullopt;
    std::error_code ec;
    if (fs::is_directory(value, ec)) return fs::path(value);
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<fs::path> home_path() {
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h);
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
  return std::nullopt;
}

// /proc/self/mountinfo escapes spaces and the like as \ooo.
std::string unescape_mount(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // An escape is a backslash and three octal digits: \040 gives 4 * 8 + 0 = 32, a space.
    // Anything else is copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size()) {
      int v = 0;
      bool ok = true;
      for (int k = 1; k <= 3; ++k) {
        if (i + k >= s.size() || s[i + k] < '0' || s[i + k] > '7')
          ok = false;
        else
          v = v * 8 + (s[i + k] - '0');
      }
      if (ok) {
        out += static_cast<char>(v);
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// The filesystem type is looked at before the mount point, so an nfs share mounted under /media/
// is Network, not Removable.
DriveKind drive_kind(const std::string& type, const std::string& point) {
  static const std::set<std::string> network{"nfs", "nfs4", "cifs", "smb3",      "smbfs", "fuse.sshfs",
                                             "9p",  "afs",  "ceph", "glusterfs", "davfs", "fuse.rclone"};
  if (network.contains(type)) return DriveKind::Network;
  if (type == "iso9660" || type == "udf") return DriveKind::Optical;
  if (point.starts_with("/media/") || point.starts_with("/run/media/")) return DriveKind::Removable;
  return DriveKind::Local;
}

bool pseudo_filesystem(const std::string& type) {
  static const std::set<std::string> pseudo{
      "proc",        "sysfs",           "devtmpfs", "devpts",     "tmpfs",    "cgroup",    "cgroup2",  "pstore",
      "bpf",         "securityfs",      "debugfs",  "tracefs",    "mqueue",   "hugetlbfs", "fusectl",  "configfs",
      "autofs",      "binfmt_misc",     "nsfs",     "rpc_pipefs", "efivarfs", "ramfs",     "squashfs", "overlay",
      "fuse.portal", "fuse.gvfsd-fuse", "selinuxfs"};
  return pseudo.contains(type);
}

// Writes all of `bytes`, retrying interrupted writes.
bool write_all(int fd, const std::vector<std::uint8_t>& bytes) {
  // write may take fewer bytes than asked, so off moves by what was taken and the loop goes on
  // from there. Empty input writes nothing and succeeds.
  std::size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Gives the last part of a path for use in messages: /a/b/ has an empty file name, so its parent
// /a/b is used and gives b. The root has no name and is shown whole.
std::string path_name_text(const fs::path& path) {
  fs::path p = path;
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  if (p.has_filename()) return base::utf8_lossy(p.filename().native());
  return base::utf8_lossy(path.native());
}

LocalError describe_file_error(int code, const fs::path& path) {
  const std::string name = path_name_text(path);
  switch (code) {
    case ENOENT: return message(sftp_text("sftp.error.not_found", {{"name", name}}));
    case EACCES:
    case EPERM: return message(sftp_text("sftp.error.permission_denied", {{"name", name}}));
    case EEXIST: return message(sftp_text("sftp.error.exists", {{"name", name}}));
    default:
      return message(sftp_text(
          "sftp.error.item",
          {{"name", name}, {"error", std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"}}));
  }
}

std::string place_label(const Place& place) {
  switch (place.kind) {
    case PlaceKind::Home: return sftp_text("sftp.place.home");
    case PlaceKind::Desktop: return sftp_text("sftp.place.desktop");
    case PlaceKind::Documents: return sftp_text("sftp.place.documents");
    case PlaceKind::Downloads: return sftp_text("sftp.place.downloads");
    case PlaceKind::Drive: break;
  }
  const std::string drive = base::utf8_lossy(place.path.native());
  switch (place.drive) {
    case DriveKind::Local: return sftp_text("sftp.place.drive_local", {{"drive", drive}});
    case DriveKind::Removable: return sftp_text("sftp.place.drive_removable", {{"drive", drive}});
    case DriveKind::Network: return sftp_text("sftp.place.drive_network", {{"drive", drive}});
    case DriveKind::Optical: return sftp_text("sftp.place.drive_optical", {{"drive", drive}});
    case DriveKind::Other: return drive;
  }
  return drive;
}

// Splits a command into words with a shell's quotes and backslashes but no expansion of variables
// or patterns. vi -R "my file" gives the three words vi, -R and my file. An unclosed quote or a
// command without words gives nothing.
std::optional<std::vector<std::string>> split_command(std::string_view command) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else if (c == '\\' && quote == '"' && i + 1 < command.size()) {
        word += command[++i];
      } else {
        word += c;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
      // Set by the quote itself, so that "" yields an empty word instead of vanishing.
      in_word = true;
    } else if (c == '\\' && i + 1 < command.size()) {
      word += command[++i];
      in_word = true;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (quote) return std::nullopt;
  if (in_word) words.push_back(std::move(word));
  if (words.empty()) return std::nullopt;
  return words;
}

fs::path LinuxFileSystem::home_folder() const {
  return home_path().value_or("/");
}

fs::path LinuxFileSystem::downloads_folder() const {
  auto home = home_path();
  if (!home) return "/";
  return xdg_user_dir("XDG_DOWNLOAD_DIR", *home).value_or(*home);
}

// The home and its folders come first, then the drives in the order of mountinfo. Without a home
// the drives are still listed; when mountinfo can't be read, the folders stand alone.
std::vector<Place> LinuxFileSystem::local_places() const {
  std::vector<Place> out;
  if (auto home = home_path()) {
    out.push_back({PlaceKind::Home, DriveKind::Local, *home});
    if (auto d = xdg_user_dir("XDG_DESKTOP_DIR", *home)) out.push_back({PlaceKind::Desktop, DriveKind::Local, *d});
    if (auto d = xdg_user_dir("XDG_DOCUMENTS_DIR", *home)) out.push_back({PlaceKind::Documents, DriveKind::Local, *d});
    if (auto d = xdg_user_dir("XDG_DOWNLOAD_DIR", *home)) out.push_back({PlaceKind::Downloads, DriveKind::Local, *d});
  }
  std::ifstream info("/proc/self/mountinfo");
  std::string line;
  std::set<std::string> seen;
  while (std::getline(info, line)) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::istringstream words(line);
    std::string id, parent, dev, root, point, options, w;
    words >> id >> parent >> dev >> root >> point >> options;
    // The number of optional fields varies, so words are skipped up to the lone dash, after which
    // the type stands.
    while (words >> w && w != "-") {}
    std::string type;
    words >> type;
    point = unescape_mount(point);
    // The insert comes last, so a point is marked as seen only once it has passed the other tests.
    // A point mounted twice is listed once, with the type of its first kept line.
    if (pseudo_filesystem(type) || point.starts_with("/proc") || point.starts_with("/sys") ||
        point.starts_with("/dev") || point.starts_with("/run/user") || point.starts_with("/snap") ||
        !seen.insert(point).second)
      continue;
    out.push_back({PlaceKind::Drive, drive_kind(type, point), point});
  }
  return out;
}

LocalResult<LocalListing> LinuxFileSystem::list_local_folder(const fs::path& folder) const {
  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  if (ec) return std::unexpected(system_error(ec.value(), folder));
  fs::directory_iterator it(canonical, ec);
  if (ec) return std::unexpected(system_error(ec.value(), canonical));
  LocalListing out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const auto& p = it->path();
    // A name that isn't UTF-8 is kept as decoded, so that its row says why it can't be
    // acted on while the rest of the folder still shows.
    const std::string name = base::utf8_lossy(p.filename().native());
    struct stat own {};
    if (::lstat(p.c_str(), &own) != 0) return std::unexpected(system_error(errno, p));
    RemoteEntry e;
    e.name = name;
    e.size = static_cast<std::uint64_t>(own.st_size);
    e.modified = modified_of(own);
    if (S_ISLNK(own.st_mode)) {
      e.kind = FileKind::Symlink;
      struct stat target {};
      if (::stat(p.c_str(), &target) == 0) e.target_kind = S_ISDIR(target.st_mode) ? 1 : 0;
    } else if (S_ISDIR(own.st_mode)) {
      e.kind = FileKind::Directory;
    } else if (S_ISREG(own.st_mode)) {
      e.kind = FileKind::File;
    } else {
      e.kind = FileKind::Other;  // devices, sockets and pipes
    }
    out.entries.push_back(std::move(e));
  }
  // Set when a step of the iterator failed, so a listing cut short is reported and not passed on
  // as whole.
  if (ec) return std::unexpected(system_error(ec.value(), canonical));
  if (!base::is_valid_utf8(canonical.native())) return std::unexpected(message(sftp_text("sftp.error.path_not_utf8")));
  out.path = canonical.native();
  return out;
}

LocalResult<void> LinuxFileSystem::move_to_recycle_bin(const std::vector<fs::path>& paths) const {
  // Every path is made canonical before anything moves, so a bad one moves nothing.
  std::vector<fs::path> canonical;
  for (const auto& p : paths) {
    std::error_code ec;
    // Only the parent is resolved: resolving the item itself would trash what a link leads to and
    // not the link. A bare name has an empty parent, which stands for the current folder.
    fs::path parent = fs::canonical(p.parent_path().empty() ? fs::path(".") : p.parent_path(), ec);
    if (ec || !fs::exists(fs::symlink_status(p)))
      return std::unexpected(message(
          sftp_text("sftp.error.trash_failed", {{"error", "trash operation failed: " + base::utf8_lossy(p.native()) +
                                                              ": " + std::strerror(ec ? ec.value() : ENOENT)}})));
    canonical.push_back(parent / p.filename());
  }
  // Moves one by one and stops at the first failure; what was moved before it stays in the trash.
  for (const auto& p : canonical) {
    GFile* file = g_file_new_for_path(p.c_str());
    GError* error = nullptr;
    const gboolean ok = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (!ok) {
      std::string why = error && error->message ? error->message : "unknown failure";
      if (error) g_error_free(error);
      return std::unexpected(
          message(sftp_text("sftp.error.trash_failed", {{"error", "trash operation failed: " + why}})));
    }
  }
  return {};
}

LocalResult<void> LinuxFileSystem::rename_local(const fs::path& from, const fs::path& to) const {
  // The kernel refuses to replace anything that exists, links included, in one step.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
    return std::unexpected(describe_file_error(errno, to));
  return {};
}

// Makes one level: a missing parent is an error, and so is a folder that already exists. The mode
// is 0777 less the umask.
LocalResult<void> LinuxFileSystem::create_local_folder(const fs::path& path) const {
  if (::mkdir(path.c_str(), 0777) != 0) return std::unexpected(describe_file_error(errno, path));
  return {};
}

// Unlike create_local_folder, makes missing parents and accepts a folder that already exists.
LocalResult<void> LinuxFileSystem::create_local_folders(const fs::path& path) const {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return std::unexpected(describe_file_error(ec.value(), path));
  return {};
}

LocalResult<void> LinuxFileSystem::create_local_file(const fs::path& path) const {
  // O_EXCL makes the check and the creation one step, so a file that already exists is refused and
  // keeps its content.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(describe_file_error(errno, path));
  ::close(fd);
  return {};
}

LocalResult<void> LinuxFileSystem::set_local_permissions(const fs::path&, std::uint32_t) const {
  return std::unexpected(message(sftp_text("sftp.error.permissions_unsupported")));
}

LocalResult<std::pair<std::vector<std::uint8_t>, FileStamp>> LinuxFileSystem::read_local_text(
    const fs::path& path, std::uint64_t limit) const {
  struct stat st {};
  // Taken before the reading, so a change made meanwhile leaves the returned stamp behind the
  // file, and a save that passes it can be refused.
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(describe_file_error(errno, path));
  if (!S_ISREG(st.st_mode)) return std::unexpected(LocalError{LocalError::Kind::NotFile});
  // A size equal to limit is still read; the error carries the size found.
  if (static_cast<std::uint64_t>(st.st_size) > limit)
    return std::unexpected(LocalError{LocalError::Kind::TooLarge, {}, static_cast<std::uint64_t>(st.st_size)});
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(describe_file_error(errno, path));
  auto bytes = base::read_rest<std::vector<std::uint8_t>>(in);
  if (in.bad()) return std::unexpected(describe_file_error(EIO, path));
  return std::pair{std::move(bytes), stamp_of(st)};
}

LocalResult<FileStamp> LinuxFileSystem::write_local_text(const fs::path& path, const std::vector<std::uint8_t>& bytes,
                                                         std::optional<FileStamp> expected) const {
  // A link is written through; the file it leads to is replaced.
  std::error_code ec;
  fs::path target = fs::is_symlink(path, ec) ? fs::canonical(path, ec) : path;
  // A path that doesn't exist yet, or a link that can't be resolved, is written under its own
  // name.
  if (ec) target = path;
  struct stat before {};
  const bool exists = ::stat(target.c_str(), &before) == 0;
  // Without expected the file is written whatever its state. With it, a missing file, a different
  // stamp or a stamp without a time counts as changed, as nothing then shows that the file is
  // still the one that was read.
  if (expected && (!exists || stamp_of(before) != *expected || !expected->time))
    return std::unexpected(LocalError{LocalError::Kind::Changed});

  // Made in the target's folder so that the rename below can replace the target in one step, which
  // works only within one filesystem. The random part keeps two saves from sharing a temporary.
  const fs::path temporary = target.parent_path() / (".korvane-" + ssh::sftp::random_uuid() + ".save");
  // A new file takes its mode from the kernel (0666 less the umask) at creation; a
  // replaced one starts private and then takes the old file's mode. The umask itself is
  // never read by setting it: that changes it for every thread for a moment.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
  const bool in_place = fd < 0;  // no temporary can be made beside it: write over it
  if (in_place) fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(describe_file_error(errno, target));
  const fs::path& written = in_place ? target : temporary;
  // Opening an existing file keeps its mode, so writing in place has nothing to restore.
  const bool keep_mode = !in_place && exists;
  // The old mode is set on the open file, before the new content takes the target's name. fsync
  // comes before the rename so that after a crash the name doesn't lead to data that was never
  // stored.
  if (!write_all(fd, bytes) || (keep_mode && ::fchmod(fd, before.st_mode & 07777) != 0) || ::fsync(fd) != 0) {
    // close and unlink may change errno, so it is saved first.
    const int err = errno;
    ::close(fd);
    if (!in_place) ::unlink(temporary.c_str());
    return std::unexpected(describe_file_error(err, written));
  }
  ::close(fd);
  if (!in_place && ::rename(temporary.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(describe_file_error(err, target));
  }
  struct stat after {};
  // Looked up again after the write, so the caller gets a stamp it can pass as expected in its
  // next save.
  if (::stat(target.c_str(), &after) != 0) return std::unexpected(describe_file_error(errno, target));
  return stamp_of(after);
}

// Starts the program and returns without waiting for it, so success means that it was started, not
// that it could open the file. Without program, xdg-open picks the application.
LocalResult<void> LinuxFileSystem::open_local_file(const fs::path& path,
                                                   const std::optional<std::string>& program) const {
  std::vector<std::string> argv;
  if (program) {
    auto words = split_command(*program);
    if (!words) return std::unexpected(describe_file_error(EINVAL, path));
    argv = std::move(*words);
  } else {
    argv = {"xdg-open"};
  }
  argv.push_back(path.string());
  // The pointers lead into the strings of argv, so argv must not change from here until the spawn.
  // The null pointer marks the end of the list.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  // No shell: the program and its words go to the system as they are.
  const int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  // posix_spawnp returns its error and doesn't report it through errno; the text names the
  // program, not the file.
  if (rc != 0) return std::unexpected(describe_file_error(rc, argv[0]));
  // Reaped when it ends, however long the user keeps it open. Detached: it holds nothing but
  // the process id, and waiting for a program the user still uses must not hold the exit.
  std::thread([pid] {
    base::set_thread_name("opener");
    ::waitpid(pid, nullptr, 0);
  }).detach();
  return {};
}

}  // namespace korvane::sftp
