#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "hosts/data/host_data.h"
#include "hosts/database/open_error.h"

namespace korvane::hosts {

// Why the run has no database; the notification shows it.
struct StartupProblem {
  // The opener's error when it has one (newer or too old files get their own texts).
  std::optional<HostsDatabaseError> open_error;
  std::string text;
};

struct StartedHostData {
  HostData data;
  std::optional<StartupProblem> problem;
};

// Creates the data folder, opens "korvane.db" in it and loads it. When any of that
// fails, writes "korvane: cannot open the local database: " and the error to standard
// error and gives the empty hosts data, whose changes last only until the program quits.
StartedHostData start_host_data(const std::filesystem::path& data_dir);

// Starts loading `data_dir`'s hosts data on its own thread at once, so that the load runs
// while the window is being set up. The first take with the same folder gets the result,
// waiting for the load to end. Only one preload is kept: a second start replaces one that
// nobody has taken yet.
void preload_host_data(const std::filesystem::path& data_dir);

// What the preload of `data_dir` found, once; none when no preload of that folder was
// started (the caller then loads it itself).
std::optional<StartedHostData> take_preloaded_host_data(const std::filesystem::path& data_dir);

}  // namespace korvane::hosts
