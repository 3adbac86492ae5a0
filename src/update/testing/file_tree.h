#pragma once

// Test support: a file's bytes, and a folder tree as paths with their modes and bytes,
// which is what "left as it was" compares.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace korvane::update::testing {

inline std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

inline std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto rel = std::filesystem::relative(entry.path(), root).string();
    out[rel] = std::to_string(mode_of(entry.path())) + ":" + (entry.is_regular_file() ? read_all(entry.path()) : "");
  }
  return out;
}

}  // namespace korvane::update::testing
