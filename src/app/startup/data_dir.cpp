#include "app/startup/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "app/startup/letter_case.h"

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

// An XDG base folder: the variable when it holds an absolute path, else home + fallback.
std::optional<fs::path> xdg_dir(const char* variable, const char* home_relative) {
  if (const char* value = std::getenv(variable); value && *value && fs::path(value).is_absolute())
    return fs::path(value);
  if (auto home = home_dir()) return *home / home_relative;
  return std::nullopt;
}

// Creates the data folder (an existing one is no error), then names the file in it. A
// folder the program chose holds only its own files and is the user's alone, also when an
// archive or an older run made it readable to others; one named by KORVANE_DATA_DIR is
// the user's to set.
std::expected<fs::path, base::FileError> path_in_created_dir(const char* name) {
  const fs::path dir = resolve_data_dir();
  if (auto made = base::create_private_dirs(dir); !made) return std::unexpected(made.error());
  if (!std::getenv("KORVANE_DATA_DIR") && dir != fs::path(".")) (void)base::make_private_dir(dir);
  return dir / name;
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

std::optional<fs::path> portable_root_for(const fs::path& program) {
  const fs::path dir = program.parent_path();
  if (dir.empty()) return std::nullopt;
  if (is_portable_folder(dir)) return dir;
  const fs::path parent = dir.parent_path();
  if (ascii_iequals(dir.filename().string(), "bin") && !parent.empty() && parent != dir) {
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
  if (auto data_home = xdg_dir("XDG_DATA_HOME", ".local/share")) return *data_home / "korvane";
  return fs::path(".");
}

std::expected<fs::path, base::FileError> database_path() {
  return path_in_created_dir("korvane.db");
}
std::expected<fs::path, base::FileError> settings_path() {
  return path_in_created_dir("settings.json");
}

settings::LoadedSettings load_startup_settings() {
  return settings::load_settings_store([]() -> std::expected<fs::path, std::string> {
    auto path = settings_path();
    if (!path) return std::unexpected(path.error().message);
    return *path;
  });
}

fs::path terminal_output_dir() {
  return resolve_data_dir() / "terminal-output";
}
fs::path keys_dir() {
  return resolve_data_dir() / "keys";
}

fs::path updates_dir() {
  if (std::getenv("KORVANE_DATA_DIR") || portable_root()) return resolve_data_dir() / "updates";
  if (auto cache = xdg_dir("XDG_CACHE_HOME", ".cache")) return *cache / "korvane" / "updates";
  return resolve_data_dir() / "updates";
}

}  // namespace korvane::startup
