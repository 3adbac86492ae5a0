#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "app/startup/data_folder.h"
#include "base/atomic_file.h"
#include "settings/store.h"

namespace korvane::startup {

// The data folder (created 0700 with its parents) joined with the file name.
std::expected<std::filesystem::path, base::FileError> settings_path();

// "settings.json" of the data folder (created when missing); defaults and the problem
// Unsaved when the folder cannot be made.
settings::LoadedSettings load_startup_settings();

// Downloaded updates: inside the data folder when KORVANE_DATA_DIR is set or the copy
// is portable, else $XDG_CACHE_HOME/korvane/updates (~/.cache/korvane/updates).
std::filesystem::path updates_dir();

}  // namespace korvane::startup
