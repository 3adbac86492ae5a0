#include "update/installer.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <array>

#include "base/digest.h"
#include "i18n/lookup.h"
#include "https/https_request.h"

namespace korvane::update {

std::string random_hex() {
  static const bool ready = sodium_init() >= 0;
  std::array<unsigned char, 16> random{};
  if (ready) randombytes_buf(random.data(), random.size());
  return base::hex_lower(random);
}

InstallKind decide_install_kind(const InstallEnvironment& env) {
  const auto needs_writable = [&](InstallKind::Kind kind, const std::filesystem::path& path,
                                  const std::filesystem::path& folder) {
    if (env.writable(folder)) return InstallKind{kind, path, {}};
    return InstallKind{InstallKind::Kind::Other, {}, {UnsupportedReason::Kind::ReadOnly, folder}};
  };
  if (env.appimage && env.is_appimage(*env.appimage)) {
    const auto folder = env.appimage->has_parent_path() ? env.appimage->parent_path() : std::filesystem::path(".");
    return needs_writable(InstallKind::Kind::AppImage, *env.appimage, folder);
  }
  if (env.portable_root) return needs_writable(InstallKind::Kind::Portable, *env.portable_root, *env.portable_root);
  return InstallKind{InstallKind::Kind::Other, {}, {UnsupportedReason::Kind::NotInstalled, {}}};
}

bool is_appimage_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::array<char, 3> magic{};
  const bool read = ::pread(fd, magic.data(), magic.size(), 8) == static_cast<ssize_t>(magic.size());
  ::close(fd);
  return read && magic == std::array<char, 3>{'A', 'I', '\x02'};
}

bool folder_is_writable(const std::filesystem::path& folder) {
  const auto probe = folder / (".korvane-write-" + random_hex());
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

std::string describe_update_unsupported(const UnsupportedReason& reason) {
  switch (reason.kind) {
    case UnsupportedReason::Kind::DevelopmentBuild: return update_text("update.unsupported.development_build");
    case UnsupportedReason::Kind::ReadOnly: {
      const std::string folder = reason.folder.string();
      return i18n::fill_placeholders(update_text("update.unsupported.read_only"), {{"folder", folder}});
    }
    case UnsupportedReason::Kind::NotInstalled: return update_text("update.unsupported.not_appimage");
  }
  return {};
}

std::string update_platform_key(bool portable) {
  return std::string("linux-") + https::kBuildArch + (portable ? "-portable" : "");
}

UpdateError install_error(std::string_view key, std::string_view detail) {
  const std::string text = update_text(key);
  return UpdateError::of(UpdateError::Kind::Install, i18n::fill_placeholders(text, {{"error", detail}}));
}

}  // namespace korvane::update
