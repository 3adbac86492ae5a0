#pragma once

// A mount for the length of a test: a small tmpfs (a server's disk that fills) or a
// folder bound read-only onto itself (a folder nobody may write, root included).
// Mounting needs CAP_SYS_ADMIN; without it `mounted()` is false and the test skips.

#include <sys/mount.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>

namespace korvane::ssh::sftp::testing {

class ScopedMount {
 public:
  // A tmpfs of `bytes` at `folder` (created when missing).
  static ScopedMount tmpfs(const std::filesystem::path& folder, std::size_t bytes) {
    ScopedMount m(folder);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    m.mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    return m;
  }
  // `folder` bound onto itself, then made read-only.
  static ScopedMount read_only(const std::filesystem::path& folder) {
    ScopedMount m(folder);
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return m;
    m.mounted_ = true;
    if (::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) m.unmount();
    return m;
  }
  ScopedMount(ScopedMount&& other) noexcept : folder_(other.folder_), mounted_(other.mounted_) {
    other.mounted_ = false;
  }
  ScopedMount& operator=(ScopedMount&&) = delete;
  ~ScopedMount() { unmount(); }

  bool mounted() const { return mounted_; }
  void unmount() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    mounted_ = false;
  }

 private:
  explicit ScopedMount(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
  }
  std::filesystem::path folder_;
  bool mounted_ = false;
};

}  // namespace korvane::ssh::sftp::testing
