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

// Reads "settings.json" from the data folder, making the folder when it is missing. When the
// folder cannot be made, gives the defaults and says that they could not be saved (Unsaved).
settings::LoadedSettings load_startup_settings();

// Downloaded updates: inside the data folder when KORVANE_DATA_DIR is set or the copy
// is portable, else $XDG_CACHE_HOME/korvane/updates (~/.cache/korvane/updates).
std::filesystem::path updates_dir();

}  // namespace korvane::startup
