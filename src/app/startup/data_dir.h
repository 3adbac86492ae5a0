#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "base/atomic_file.h"
#include "settings/store.h"

namespace korvane::startup {

// The data folder, resolved afresh on each call: KORVANE_DATA_DIR unchanged (an empty
// value counts as set), else the portable copy's "data", else $XDG_DATA_HOME/korvane
// (~/.local/share/korvane), else ".". Never fails.
std::filesystem::path resolve_data_dir();

// The data folder (created 0700 with its parents) joined with the file name.
std::expected<std::filesystem::path, base::FileError> database_path();
std::expected<std::filesystem::path, base::FileError> settings_path();

// "settings.json" of the data folder (created when missing); defaults and the problem
// Unsaved when the folder cannot be made.
settings::LoadedSettings load_startup_settings();

std::filesystem::path terminal_output_dir();
std::filesystem::path keys_dir();

// Downloaded updates: inside the data folder when KORVANE_DATA_DIR is set or the copy
// is portable, else $XDG_CACHE_HOME/korvane/updates (~/.cache/korvane/updates).
std::filesystem::path updates_dir();

// The root of a portable copy of this program, computed once per process.
std::optional<std::filesystem::path> portable_root();
// The rule behind it, for the program file at `program`.
std::optional<std::filesystem::path> portable_root_for(const std::filesystem::path& program);

// The user's home folder: $HOME, else the password database; none when neither is known.
std::optional<std::filesystem::path> home_dir();

}  // namespace korvane::startup
