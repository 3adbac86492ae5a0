#pragma once

// Sources for tests: one whose random bytes are a counting pattern (so sealed bytes can be
// frozen), one whose generator fails, and a temporary folder store.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "sync/folder_store.h"
#include "sync/system_source.h"

namespace korvane::sync::testing {

class CountingSource final : public SystemSource {
 public:
  explicit CountingSource(std::uint64_t now = 1'700'000'000'000, std::uint8_t first = 0) : now_(now), next_(first) {}
  std::uint64_t now_ms() const override { return now_; }
  std::expected<void, SyncFormatError> fill_random(std::span<std::uint8_t> out) const override {
    for (auto& byte : out) byte = next_++;
    return {};
  }

 private:
  std::uint64_t now_;
  mutable std::uint8_t next_;
};

class FailingSource final : public SystemSource {
 public:
  std::uint64_t now_ms() const override { return 0; }
  std::expected<void, SyncFormatError> fill_random(std::span<std::uint8_t>) const override {
    return std::unexpected(SyncFormatError::plain(SyncErrorCase::random));
  }
};

// A folder that is removed with the object.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvane-sync-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  FolderStore store() const { return FolderStore(path_.string()); }

 private:
  std::filesystem::path path_;
};

}  // namespace korvane::sync::testing
