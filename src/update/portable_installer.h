#pragma once

// A portable copy is updated in place. `prepare` unpacks the zip package beside it into
// "unpacked": names must be plain relative paths, links are refused, files get 0755 or
// 0644 after their entry's mode (never a set-id or sticky bit), an entry may not inflate
// past its declared size, the declared total is at most 1 GiB, and an executable
// "korvane" must be there. `apply` moves each top-level item into the root, the replaced
// one aside under ".<name>.old-<hex>", and puts everything back when one move fails.
// `clean_up` deletes those old names at a later start.

#include <filesystem>

#include "update/installer.h"
#include "update/update_files.h"

namespace korvane::update {

inline constexpr std::uint64_t kMaxUnpackedBytes = 1'073'741'824;

class PortableInstaller final : public UpdateInstaller {
 public:
  explicit PortableInstaller(std::filesystem::path root, const UpdateFiles& files = system_update_files())
      : root_(std::move(root)), files_(files) {}
  InstallKind kind() const override { return {InstallKind::Kind::Portable, root_, {}}; }
  std::expected<PreparedInstall, UpdateError> prepare(const std::filesystem::path& file,
                                                      const SemVer& version) const override;
  std::expected<InstallOutcome, UpdateError> apply(const PreparedInstall& prepared, bool relaunch) const override;
  void clean_up() const override;

 private:
  std::filesystem::path root_;
  const UpdateFiles& files_;
};

// The program file a portable folder must hold.
inline constexpr char kPortableProgram[] = "korvane";

}  // namespace korvane::update
