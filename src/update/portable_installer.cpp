/*
 * Unpacks a zip package into a staging folder and later swaps its top-level items into the root by
 * renames. prepare streams the archive through one Unpacker, which checks each entry before
 * writing it, and deletes the folder again on failure. apply takes that folder, sets existing
 * items aside and records each finished swap, so that a failed move can be undone in reverse
 * order. The items set aside stay in the root until clean_up runs.
 */
#include "update/portable_installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <thread>

#include "base/unique_fd.h"

namespace korvane::update {
namespace fs = std::filesystem;
namespace {

// zip_discard closes the archive without writing anything back, which suits a package that is only
// read.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

// Both separators split, so a backslash cannot hide a ".." part. "a/b/" gives "a" and "b", while
// "a//b" keeps its empty middle part, which plain_relative refuses. The result has at least one
// part, even for an empty name.
std::vector<std::string_view> components(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      parts.push_back(name.substr(at, i - at));
      at = i + 1;
    }
  }
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();  // a folder's trailing separator
  return parts;
}

// Plain names only: no root, no empty, "." or ".." component, no ":" (a drive or stream).
bool plain_relative(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  return std::ranges::all_of(components(name), [](std::string_view part) {
    return !part.empty() && part != "." && part != ".." && part.find(':') == std::string_view::npos;
  });
}

// Only the first component counts: "Data/x" is left out, "lib/data/x" is not. Leaving out dot
// names also means that no item from the package can match the pattern clean_up deletes by.
bool skipped(std::string_view name) {
  const std::string_view first = components(name).front();
  return first.starts_with('.') || ascii_iequals(first, "data") || ascii_iequals(first, "bin");
}

// lstat does not follow links, so a link named like the program does not pass.
bool is_executable_file(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

// An entry's Unix mode bits, when it carries them.
std::optional<mode_t> unix_mode(zip_t* zip, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0 || system != ZIP_OPSYS_UNIX)
    return std::nullopt;
  // The upper 16 bits hold the Unix mode: 0x81ED0000 gives 0x81ED, octal 100755, a regular file
  // with mode 0755.
  return static_cast<mode_t>(attributes >> 16);
}

// Use one Unpacker per package, since total_ adds up over its entries. It holds references and a
// borrowed archive handle, all of which must outlive it.
class Unpacker {
 public:
  Unpacker(zip_t* zip, const fs::path& folder, const UpdateFiles& files) : zip_(zip), folder_(folder), files_(files) {}

  std::expected<void, UpdateError> entry(zip_uint64_t index) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, index, 0, &st) != 0) return std::unexpected(bad(zip_strerror(zip_)));
    const std::string name = st.name ? st.name : "";
    const auto mode = unix_mode(zip_, index);
    // This comes before the skip below, so a bad name or a link spoils the package even inside a
    // folder that would be left out.
    if (!plain_relative(name) || (mode && S_ISLNK(*mode))) return std::unexpected(bad(name));
    if (skipped(name)) return {};
    // A single oversized entry pins the total to one byte past the limit instead of being added,
    // so the sum cannot wrap: otherwise both terms are at most 1 GiB.
    total_ = st.size > kMaxUnpackedBytes ? kMaxUnpackedBytes + 1 : total_ + st.size;
    if (total_ > kMaxUnpackedBytes) return std::unexpected(bad(update_text("update.feed.too_large")));
    std::string relative = name;
    std::ranges::replace(relative, '\\', '/');
    const fs::path target = folder_ / relative;
    std::error_code ec;
    if (name.ends_with('/') || name.ends_with('\\')) {
      fs::create_directories(target, ec);
      if (ec) return std::unexpected(file_error_to_update_error(ec));
      return {};
    }
    fs::create_directories(target.parent_path(), ec);
    if (ec) return std::unexpected(file_error_to_update_error(ec));
    // Only the owner's execute bit decides: no set-id, sticky or odd bits come along.
    const mode_t file_mode = mode && (*mode & 0111) ? 0755 : 0644;
    return copy(index, st.size, target, file_mode);
  }

 private:
  static UpdateError bad(std::string_view detail) { return install_error("update.install.bad_package", detail); }

  std::expected<void, UpdateError> copy(zip_uint64_t index, zip_uint64_t declared, const fs::path& target,
                                        mode_t file_mode) {
    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(zip_, index, 0));
    if (!in) return std::unexpected(bad(zip_strerror(zip_)));
    base::UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, file_mode));
    if (out.get() < 0) return std::unexpected(write_error_to_update_error(errno_error()));
    // The mode given to open is cut by the umask (0755 under 077 becomes 0700) and ignored for a
    // file that already exists, so it is set again here.
    if (::fchmod(out.get(), file_mode) != 0) return std::unexpected(file_error_to_update_error(errno_error()));
    std::array<char, 8192> buffer;
    zip_uint64_t copied = 0;
    for (;;) {
      const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
      if (n < 0) return std::unexpected(bad(zip_file_strerror(in.get())));
      if (n == 0) return {};
      copied += static_cast<zip_uint64_t>(n);
      // An entry that inflates past its declared size would fill the disk.
      if (copied > declared) return std::unexpected(bad("File is larger than its declared uncompressed size"));
      if (auto failed = files_.write(out.get(), {buffer.data(), static_cast<std::size_t>(n)}))
        return std::unexpected(write_error_to_update_error(failed));
    }
  }

  zip_t* zip_;
  const fs::path& folder_;
  const UpdateFiles& files_;
  std::uint64_t total_ = 0;
};

std::expected<void, UpdateError> unpack(const fs::path& file, const fs::path& folder, const UpdateFiles& files) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(file_error_to_update_error(errno_error()));
  int code = 0;
  std::unique_ptr<zip_t, ZipCloser> zip(zip_fdopen(fd, ZIP_RDONLY | ZIP_CHECKCONS, &code));
  // The archive owns the descriptor only once zip_fdopen succeeds; on failure it is still ours to
  // close.
  if (!zip) {
    ::close(fd);
    return std::unexpected(install_error("update.install.bad_package", zip_error_text(code)));
  }
  Unpacker unpacker(zip.get(), folder, files);
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    if (auto done = unpacker.entry(static_cast<zip_uint64_t>(i)); !done) return done;
  }
  return {};
}

struct Swap {
  std::string name;
  std::optional<fs::path> old;
};

// EACCES and EBUSY can pass, so they get three tries with 100 ms between them, at most 200 ms of
// waiting. Other errors return at once.
std::error_code rename_with_retry(const UpdateFiles& files, const fs::path& from, const fs::path& to) {
  std::error_code failed;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    failed = files.rename(from, to);
    if (!failed || (failed.value() != EACCES && failed.value() != EBUSY)) return failed;
  }
  return failed;
}

// Each new item must leave its name before the old one can return to it. Errors are ignored, so
// the rest is still tried after one fails.
void roll_back_swap(const UpdateFiles& files, const fs::path& root, const fs::path& unpacked,
                    const std::vector<Swap>& swaps) {
  for (auto it = swaps.rbegin(); it != swaps.rend(); ++it) {
    (void)rename_with_retry(files, root / it->name, unpacked / it->name);
    if (it->old) (void)rename_with_retry(files, *it->old, root / it->name);
  }
}

// symlink_status looks at the link itself, so a dangling link still counts as present and is moved
// aside.
bool exists_here(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

std::expected<PreparedInstall, UpdateError> PortableInstaller::prepare(const fs::path& file,
                                                                       const SemVer& version) const {
  const fs::path folder = file.parent_path() / "unpacked";
  std::error_code ec;
  // Leftovers of an earlier attempt must not be mixed into this package; a missing folder is no
  // error.
  fs::remove_all(folder, ec);
  if (ec) return std::unexpected(file_error_to_update_error(ec));
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(file_error_to_update_error(ec));
  auto done = unpack(file, folder, files_);
  if (done && !is_executable_file(folder / kPortableProgram))
    done = std::unexpected(install_error("update.install.no_app"));
  if (!done) {
    fs::remove_all(folder, ec);
    return std::unexpected(done.error());
  }
  return PreparedInstall{folder, version};
}

std::expected<InstallOutcome, UpdateError> PortableInstaller::apply(const PreparedInstall& prepared,
                                                                    bool relaunch) const {
  const fs::path& unpacked = prepared.path;
  if (!is_executable_file(unpacked / kPortableProgram)) return std::unexpected(install_error("update.install.no_app"));
  // The names are collected before the first move, because the moves change the very directory
  // being listed.
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(unpacked, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec) return std::unexpected(file_error_to_update_error(ec));
  std::ranges::sort(names);
  std::vector<Swap> swaps;
  const auto fail = [&](std::error_code failed) {
    roll_back_swap(files_, root_, unpacked, swaps);
    return std::unexpected(UpdateError::of(UpdateError::Kind::Install, os_error_text(failed.value())));
  };
  for (const std::string& name : names) {
    const fs::path target = root_ / name;
    std::optional<fs::path> old;
    if (exists_here(target)) {
      old = root_ / ("." + name + ".old-" + random_hex());
      if (auto failed = rename_with_retry(files_, target, *old)) return fail(failed);
    }
    if (auto failed = rename_with_retry(files_, unpacked / name, target)) {
      // This item is not in `swaps` yet, so its old version is put back here before fail undoes
      // the earlier ones.
      if (old) (void)rename_with_retry(files_, *old, target);
      return fail(failed);
    }
    swaps.push_back({name, old});
  }
  ::rmdir(unpacked.c_str());
  if (relaunch) return Relaunch{root_ / kPortableProgram};
  return InstallDone{};
}

void PortableInstaller::clean_up() const {
  std::error_code ec;
  for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with('.') || name.find(".old-") == std::string::npos) continue;
    std::error_code ignored;
    // is_directory follows links, so the second test sends a link to a folder to the plain remove,
    // which takes only the link.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::remove_all(it->path(), ignored);
    else
      fs::remove(it->path(), ignored);
  }
}

}  // namespace korvane::update
