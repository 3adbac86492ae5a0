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

// The load of `data_dir`'s hosts data, started on its own thread at once so that it runs
// while the window is being set up; the first take with the same folder gets it (waiting
// for the end of the load). One at a time: a second start replaces an unclaimed one.
void preload_host_data(const std::filesystem::path& data_dir);

// What the preload of `data_dir` found, once; none when no preload of that folder was
// started (the caller then loads it itself).
std::optional<StartedHostData> take_preloaded_host_data(const std::filesystem::path& data_dir);

}  // namespace korvane::hosts
