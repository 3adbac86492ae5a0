#pragma once

// What the benchmarks that build files share: a scratch folder of the run's own, a stop
// for a set-up that failed, and the sqlite3 tool run on a file as a figure to compare.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::bench {

// "<temp>/<prefix>-<pid>", made when first asked for; the prefix of the first call holds.
inline const std::filesystem::path& scratch_folder(std::string_view prefix) {
  static const std::filesystem::path dir = [&] {
    auto d = std::filesystem::temp_directory_path() / (std::string(prefix) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

inline void must(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench set-up failed: %s\n", what);
    std::exit(1);
  }
}

// Takes "<prefix>VALUE" out of the arguments (the last one given wins), so that the rest
// can go to the benchmark library; none when it is not there.
inline std::optional<std::string> take_option(int& argc, char** argv, std::string_view prefix) {
  std::optional<std::string> value;
  for (int i = 1; i < argc;) {
    const std::string_view arg = argv[i];
    if (!arg.starts_with(prefix)) {
      ++i;
      continue;
    }
    value = std::string(arg.substr(prefix.size()));
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
  }
  return value;
}

// The sqlite3 tool on `db` with `script` as its input, once per iteration.
inline void run_sqlite3(benchmark::State& state, const std::filesystem::path& folder, const std::string& db,
                        const std::string& script) {
  const auto file = folder / "script.sql";
  { std::ofstream(file) << script; }
  const std::string command = "sqlite3 '" + db + "' < '" + file.string() + "' > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
}

}  // namespace korvane::bench
