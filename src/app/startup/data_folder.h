#pragma once

// Where this user's data folder and home are, without Qt: the app and the command-line
// program find the running instance by the same rules.

#include <filesystem>
#include <optional>

namespace korvane::startup {

// The data folder, resolved afresh on each call: KORVANE_DATA_DIR unchanged (an empty
// value counts as set), else the portable copy's "data", else $XDG_DATA_HOME/korvane
// (~/.local/share/korvane), else ".". Never fails.
std::filesystem::path resolve_data_dir();

// The root of a portable copy of this program, computed once per process.
std::optional<std::filesystem::path> portable_root();
// The rule behind it, for the program file at `program`.
std::optional<std::filesystem::path> portable_root_for(const std::filesystem::path& program);

// The user's home folder: $HOME, else the password database; none when neither is known.
std::optional<std::filesystem::path> home_dir();

// An XDG base folder: the variable when it holds an absolute path, else home + fallback.
std::optional<std::filesystem::path> xdg_base_dir(const char* variable, const char* home_relative);

}  // namespace korvane::startup
