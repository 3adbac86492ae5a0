#include "update/appimage_installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "base/unique_fd.h"

namespace korvane::update {
namespace fs = std::filesystem;
namespace {

std::string new_prefix(const fs::path& appimage) {
  return "." + appimage.filename().string() + ".new-";
}

// The whole of `from` into the new file `to`, flushed.
std::expected<void, UpdateError> copy_flushed(const fs::path& from, const fs::path& to, const UpdateFiles& files) {
  base::UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return std::unexpected(file_error_to_update_error(errno_error()));
  base::UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755));
  if (out.get() < 0) return std::unexpected(write_error_to_update_error(errno_error()));
  if (::fchmod(out.get(), 0755) != 0) return std::unexpected(file_error_to_update_error(errno_error()));
  std::array<char, 65536> buffer;
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(file_error_to_update_error(errno_error()));
    if (n == 0) break;
    if (auto failed = files.write(out.get(), {buffer.data(), static_cast<std::size_t>(n)}))
      return std::unexpected(write_error_to_update_error(failed));
  }
  if (auto failed = files.sync(out.get())) return std::unexpected(write_error_to_update_error(failed));
  return {};
}

}  // namespace

std::expected<PreparedInstall, UpdateError> AppImageInstaller::prepare(const fs::path& file,
                                                                       const SemVer& version) const {
  if (!is_appimage_file(file)) return std::unexpected(install_error("update.install.no_app"));
  return PreparedInstall{file, version};
}

std::expected<InstallOutcome, UpdateError> AppImageInstaller::apply(const PreparedInstall& prepared,
                                                                    bool relaunch) const {
  if (!is_appimage_file(prepared.path)) return std::unexpected(install_error("update.install.setup_missing"));
  const fs::path fresh = appimage_.parent_path() / (new_prefix(appimage_) + random_hex());
  auto copied = copy_flushed(prepared.path, fresh, files_);
  if (copied) {
    if (auto failed = files_.rename(fresh, appimage_))
      copied = std::unexpected(UpdateError::of(UpdateError::Kind::Install, os_error_text(failed.value())));
  }
  if (!copied) {
    ::unlink(fresh.c_str());
    return std::unexpected(copied.error());
  }
  if (relaunch) return Relaunch{appimage_};
  return InstallDone{};
}

void AppImageInstaller::clean_up() const {
  const std::string prefix = new_prefix(appimage_);
  std::error_code ec;
  for (fs::directory_iterator it(appimage_.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    if (it->path().filename().string().starts_with(prefix) && it->is_regular_file(ignored))
      fs::remove(it->path(), ignored);
  }
}

}  // namespace korvane::update
