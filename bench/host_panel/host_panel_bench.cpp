// The hosts panel over 10,000 hosts in 200 groups (--hosts=N to change the count): the
// tree built at start (rows, model and the first page painted), a search typed into it,
// and one host changed through the store (written through, then the tree follows), beside
// the sqlite3 tool reading the same rows from the same file in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench/scratch.h"
#include "host/host_panel.h"
#include "host_store/store.h"
#include "hosts/data/store_ops.h"
#include "hosts/database/load.h"
#include "hosts/database/open.h"
#include "hosts/model/host_rules.h"
#include "host/host_tree_model.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "app/assets/asset_source.h"
#include "host/testing/host_panel_rows.h"

namespace {

using namespace korvane;
using hosts::HostData;

// Set once in main before any benchmark runs. build_database fills the file a single time, so a
// later change would leave the file and this count out of step.
int host_count = 10000;
constexpr int kGroups = 200;

using bench::must;

const std::filesystem::path& folder() {
  return bench::scratch_folder("korvane-panel-bench");
}
std::string db_path() {
  return (folder() / "korvane.db").string();
}

// Callers share one file: the first call fills it and the rest return at the flag, so a benchmark
// picked alone by a filter still finds its rows.
void build_database() {
  static bool built = false;
  if (built) return;
  built = true;
  auto db = hosts::open_hosts_database(db_path());
  must(db.has_value(), "open");
  auto data = hosts::load_hosts_data(std::move(*db));
  must(data.has_value(), "load");
  HostData& d = *data;
  must(hosts::begin_store_transaction(d), "batch");
  // Groups 0 to 19 are top level, and each later one goes under one of them: g = 20 gets parent 1,
  // g = 199 gets parent 20, nine children apiece. This counts on a new file numbering its groups
  // from 1 in the order they are added.
  for (int g = 0; g < kGroups; ++g)
    hosts::add_group(d, "group " + std::to_string(g), g >= 20 ? std::optional<hosts::Id>(1 + g % 20) : std::nullopt);
  for (int h = 0; h < host_count; ++h) {
    hosts::HostInput in;
    in.name = "host " + std::to_string(h);
    // The host number is spread over the last three octets, so h = 9999 becomes 10.0.39.15.
    in.address =
        "10." + std::to_string(h / 65536) + "." + std::to_string((h / 256) % 256) + "." + std::to_string(h % 256);
    // Every fifth host logs in as deploy, 2,000 of 10,000, a word the search benchmark types.
    in.username = h % 5 ? "root" : "deploy";
    in.group_id = 1 + h % kGroups;
    must(hosts::add_host(d, in).has_value(), "host");
  }
  hosts::end_store_transaction(d);
  // A write that fails is reported as an event, so this check waits until the transaction has
  // ended.
  must(d.events.empty(), "writes");
}

// Reads the shared file anew for each call, before the caller's timed loop. Names saved by
// BM_PanelOneHostChange stay in the file and show up in later loads.
std::shared_ptr<host::HostStore> load_store() {
  build_database();
  auto db = hosts::open_hosts_database(db_path());
  must(db.has_value(), "reopen");
  auto data = hosts::load_hosts_data(std::move(*db));
  must(data.has_value(), "reload");
  return std::make_shared<host::HostStore>(std::move(*data));
}

// Rendering into a pixmap paints at once, without waiting for the event loop, so the cost falls
// inside the timed pass.
void paint(host::HostPanel& panel) {
  QPixmap page(panel.size());
  panel.render(&page);
}

void BM_PanelBuildAtStart(benchmark::State& state) {
  auto store = load_store();
  for (auto _ : state) {
    // The panel is also destroyed at the end of each pass, so its teardown is part of the figure.
    host::HostPanel panel(store);
    panel.resize(280, 800);
    paint(panel);
    benchmark::DoNotOptimize(host::testing::model(panel)->rowCount());
  }
  state.counters["rows"] = static_cast<double>(host::testing::model(host::HostPanel(store))->rowCount());
}
BENCHMARK(BM_PanelBuildAtStart)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanelSearch(benchmark::State& state) {
  auto store = load_store();
  host::HostPanel panel(store);
  panel.resize(280, 800);
  // As typed: one more letter each time, then cleared.
  const char* steps[] = {"1", "12", "123", "deploy", ""};
  std::size_t i = 0;
  for (auto _ : state) {
    // Passes cycle through the five texts: pass 3 types deploy, pass 4 clears, pass 5 starts over
    // at 1. The figure is therefore a mean over unlike searches.
    host::testing::search(panel)->setText(QString::fromLatin1(steps[i++ % std::size(steps)]));
    paint(panel);
    benchmark::DoNotOptimize(host::testing::model(panel)->rowCount());
  }
}
BENCHMARK(BM_PanelSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanelOneHostChange(benchmark::State& state) {
  auto store = load_store();
  host::HostPanel panel(store);
  panel.resize(280, 800);
  // The id is kept, and the host is looked up by it again in every pass, so no pointer has to
  // survive an update.
  const hosts::Id id = store->data().hosts[static_cast<std::size_t>(host_count / 2)].id;
  int n = 0;
  for (auto _ : state) {
    hosts::HostInput in = hosts::clone_host_details(*store->data().find_host(id));
    // The counter gives each pass a name unlike the one before, so every save has something to
    // change.
    in.name = "renamed " + std::to_string(++n);
    if (!store->update([&](HostData& d) { return hosts::save_host(d, id, std::move(in)); }))
      state.SkipWithError("save refused");
    paint(panel);
  }
  // A save can be accepted and its write still fail; that shows only in the events.
  if (!store->data().events.empty()) state.SkipWithError("a save failed");
}
BENCHMARK(BM_PanelOneHostChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the tree shows, read by the command-line tool from the same file.
void BM_Sqlite3SameRows(benchmark::State& state) {
  build_database();
  bench::run_sqlite3(state, folder(), db_path(),
                     "SELECT id, name, parent_id, sort_order, expanded FROM groups ORDER BY parent_id, sort_order;\n"
                     "SELECT id, group_id, sort_order, name, address, port, username FROM hosts "
                     "ORDER BY group_id, sort_order;\n");
}
BENCHMARK(BM_Sqlite3SameRows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Qt picks its platform here, so the variable has to be set first. The final 0 in setenv keeps a
  // value the user already set.
  QApplication app(argc, argv);
  korvane::app::assets::install_assets();
  if (auto n = bench::take_option(argc, argv, "--hosts=")) {
    // Text that is no number becomes 0 and stops at the check below.
    host_count = std::atoi(n->c_str());
    must(host_count > 0, "--hosts must be a positive number");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder());
  return 0;
}
