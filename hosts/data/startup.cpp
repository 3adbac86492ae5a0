#include "hosts/data/startup.h"

#include <cstdio>
#include <future>
#include <mutex>
#include <utility>

#include "base/atomic_file.h"
#include "base/thread_name.h"
#include "hosts/database/load.h"
#include "hosts/database/open.h"

namespace korvane::hosts {
namespace {

StartedHostData fallback(StartupProblem problem) {
  std::fprintf(stderr, "korvane: cannot open the local database: %s\n", problem.text.c_str());
  return StartedHostData{empty_hosts_data(), std::move(problem)};
}

struct Preload {
  std::mutex mutex;
  std::filesystem::path dir;
  // A future of std::async: its end (even at exit) waits for the load to finish.
  std::future<StartedHostData> load;
};

Preload& preload() {
  static Preload p;
  return p;
}

}  // namespace

void preload_host_data(const std::filesystem::path& data_dir) {
  auto load = std::async(std::launch::async, [data_dir] {
    base::set_thread_name("hosts-load");
    return start_host_data(data_dir);
  });
  Preload& p = preload();
  std::future<StartedHostData> replaced;
  {
    const std::lock_guard guard(p.mutex);
    p.dir = data_dir;
    replaced = std::exchange(p.load, std::move(load));
  }
}

std::optional<StartedHostData> take_preloaded_host_data(const std::filesystem::path& data_dir) {
  Preload& p = preload();
  std::future<StartedHostData> load;
  {
    const std::lock_guard guard(p.mutex);
    if (!p.load.valid() || p.dir != data_dir) return std::nullopt;
    load = std::move(p.load);
  }
  StartedHostData started = load.get();
  // The connection was opened on the loading thread; from now on the caller's uses it.
  if (started.data.db) started.data.db->take_ownership();
  return started;
}

StartedHostData start_host_data(const std::filesystem::path& data_dir) {
  if (auto made = base::create_private_dirs(data_dir); !made)
    return fallback(StartupProblem{std::nullopt, made.error().message});
  // The database holds every saved host, so only the user may read it, and the same holds
  // for SQLite's journal files beside it.
  const std::filesystem::path file = data_dir / "korvane.db";
  (void)base::make_private_file(file);
  for (const char* journal : {"-wal", "-shm"}) {
    const std::filesystem::path side = std::filesystem::path(file).concat(journal);
    std::error_code ec;
    if (std::filesystem::exists(side, ec)) (void)base::make_private_file(side);
  }
  auto db = open_hosts_database(file.string());
  if (!db) return fallback(StartupProblem{db.error(), db.error().display_text()});
  auto data = load_hosts_data(std::move(*db));
  if (!data) return fallback(StartupProblem{std::nullopt, data.error().message});
  data->keys_folder = data_dir / "keys";
  data->terminal_output_folder = data_dir / "terminal-output";
  return StartedHostData{std::move(*data), std::nullopt};
}

}  // namespace korvane::hosts
