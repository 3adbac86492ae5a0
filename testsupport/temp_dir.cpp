/*
 * Makes a uniquely named folder with mkdtemp, writes files into it on request and deletes the
 * whole tree on destruction.
 */
#include "testsupport/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace korvane::testsupport {

TempDir::TempDir(std::string_view prefix) {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp overwrites the six X in place, so the template has to
  // be a writable string.
  std::string templ = std::string(base && *base ? base : "/tmp") + "/" + std::string(prefix) + "-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  // With an error code the removal reports failure without throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::filesystem::path& relative, std::string_view content,
                                     unsigned mode) const {
  auto full = path_ / relative;
  std::filesystem::create_directories(full.parent_path());
  {
    // The inner block closes the stream, so the content is flushed before the mode changes and the
    // path is returned.
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  ::chmod(full.c_str(), mode);
  return full;
}

}  // namespace korvane::testsupport
