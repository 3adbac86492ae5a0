#pragma once

// A copy that runs as an AppImage is updated by replacing that one file: the verified new
// AppImage is copied beside it under ".<name>.new-<hex>" (created exclusively, 0755),
// flushed to disk and renamed over it, so the old file stays whole until the rename.
// `clean_up` drops such copies that a failed apply left.

#include <filesystem>

#include "update/installer.h"
#include "update/update_files.h"

namespace korvane::update {

class AppImageInstaller final : public UpdateInstaller {
 public:
  explicit AppImageInstaller(std::filesystem::path appimage, const UpdateFiles& files = system_update_files())
      : appimage_(std::move(appimage)), files_(files) {}
  InstallKind kind() const override { return {InstallKind::Kind::AppImage, appimage_, {}}; }
  std::expected<PreparedInstall, UpdateError> prepare(const std::filesystem::path& file,
                                                      const SemVer& version) const override;
  std::expected<InstallOutcome, UpdateError> apply(const PreparedInstall& prepared, bool relaunch) const override;
  void clean_up() const override;

 private:
  std::filesystem::path appimage_;
  const UpdateFiles& files_;
};

// Refuses every install: a development build, a read-only or an unknown installation.
class UnsupportedInstaller final : public UpdateInstaller {
 public:
  explicit UnsupportedInstaller(UnsupportedReason reason) : reason_(std::move(reason)) {}
  InstallKind kind() const override { return {InstallKind::Kind::Other, {}, reason_}; }
  std::expected<PreparedInstall, UpdateError> prepare(const std::filesystem::path&, const SemVer&) const override {
    return std::unexpected(install_error("update.install.not_possible"));
  }
  std::expected<InstallOutcome, UpdateError> apply(const PreparedInstall&, bool) const override {
    return std::unexpected(install_error("update.install.not_possible"));
  }
  void clean_up() const override {}

 private:
  UnsupportedReason reason_;
};

}  // namespace korvane::update
