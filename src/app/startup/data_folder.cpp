#include "app/startup/data_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "base/unicode.h"

namespace korvane::startup {
namespace fs = std::filesystem;
namespace {

constexpr const char* kProgramName = "korvane";
constexpr const char* kUninstaller = "unins000.exe";

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// An entry whose metadata cannot be read counts as absent.
bool has_entry(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec)) && !ec;
}

bool is_portable_folder(const fs::path& dir) {
  return is_folder(dir / "data") && !has_entry(dir / kUninstaller);
}

}  // namespace

std::optional<fs::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return fs::path(found->pw_dir);
  return std::nullopt;
}

std::optional<fs::path> xdg_base_dir(const char* variable, const char* home_relative) {
  if (const char* value = std::getenv(variable); value && *value && fs::path(value).is_absolute())
    return fs::path(value);
  if (auto home = home_dir()) return *home / home_relative;
  return std::nullopt;
}

std::optional<fs::path> portable_root_for(const fs::path& program) {
  const fs::path dir = program.parent_path();
  if (dir.empty()) return std::nullopt;
  if (is_portable_folder(dir)) return dir;
  const fs::path parent = dir.parent_path();
  if (base::ascii_iequals(dir.filename().string(), "bin") && !parent.empty() && parent != dir) {
    std::error_code ec;
    if (fs::is_regular_file(parent / kProgramName, ec) && is_portable_folder(parent)) return parent;
  }
  return std::nullopt;
}

std::optional<fs::path> portable_root() {
  static std::once_flag once;
  static std::optional<fs::path> root;
  std::call_once(once, [] {
    std::error_code ec;
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec || program.empty()) return;
    if (auto canonical = fs::canonical(program, ec); !ec) program = canonical;
    root = portable_root_for(program);
  });
  return root;
}

fs::path resolve_data_dir() {
  if (const char* value = std::getenv("KORVANE_DATA_DIR")) return fs::path(value);
  if (auto root = portable_root()) return *root / "data";
  if (auto data_home = xdg_base_dir("XDG_DATA_HOME", ".local/share")) return *data_home / "korvane";
  return fs::path(".");
}

}  // namespace korvane::startup
