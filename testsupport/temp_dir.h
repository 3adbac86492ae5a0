#pragma once

#include <filesystem>
#include <string_view>

namespace korvane::testsupport {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when the object dies.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "korvane-test");
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }
  // Writes a file below the folder (parents created) and returns its path.
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view content,
                              unsigned mode = 0644) const;

 private:
  std::filesystem::path path_;
};

}  // namespace korvane::testsupport
