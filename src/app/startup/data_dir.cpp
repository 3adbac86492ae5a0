#include "app/startup/data_dir.h"

#include <cstdlib>

namespace korvane::startup {
namespace fs = std::filesystem;
namespace {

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

fs::path updates_dir() {
  if (std::getenv("KORVANE_DATA_DIR") || portable_root()) return resolve_data_dir() / "updates";
  if (auto cache = xdg_base_dir("XDG_CACHE_HOME", ".cache")) return *cache / "korvane" / "updates";
  return resolve_data_dir() / "updates";
}

}  // namespace korvane::startup
