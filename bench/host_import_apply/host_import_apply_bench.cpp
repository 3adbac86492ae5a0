// An import of 5,000 rows (200 new groups, 500 new key credentials) into a database that
// holds 10,000 hosts: the plan and the one-transaction apply as the window's thread runs
// them, and beside it the sqlite3 tool inserting the very rows the import wrote, in one
// transaction, into a copy of the database as it was before. Then the saved marks of
// 20,000 rows against the 10,000 hosts, as a store change recomputes them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/scratch.h"
#include "base/read_rest.h"
#include "host/import/matching.h"
#include "host/import/plan.h"
#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;
using bench::must;

constexpr int kStored = 10000, kRows = 5000, kGroups = 200, kKeys = 500;

const fs::path& dir() {
  return bench::scratch_folder("korvane-import-apply-bench");
}
fs::path before_db() {
  return dir() / "before" / "korvane.db";
}

void make_database() {
  auto started = hosts::start_host_data(dir() / "before");
  must(!started.problem, "the database opens");
  auto& d = started.data;
  hosts::begin_store_transaction(d);
  for (int i = 0; i < kStored; ++i) {
    auto host = hosts::new_host_draft("stored-" + std::to_string(i) + ".lan", 22, "root", true, std::nullopt);
    host.name = host.address;
    hosts::add_host(d, std::move(host));
  }
  hosts::end_store_transaction(d);
  must(d.events.empty(), "the stored hosts are saved");
  fs::create_directories(dir() / "keys");
  for (int k = 0; k < kKeys; ++k)
    std::ofstream(dir() / "keys" / ("key-" + std::to_string(k)))
        << "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA" << k << "\n-----END OPENSSH PRIVATE KEY-----\n";
}

std::vector<host::ImportRow> rows_for(const hosts::HostData& d) {
  std::vector<host::ImportRow> rows;
  for (int i = 0; i < kRows; ++i) {
    host::ImportCandidate c;
    c.name = "new-" + std::to_string(i);
    c.address = "new-" + std::to_string(i) + ".lan";
    c.user = "u" + std::to_string(i % 7);
    c.group_path = "Site" + std::to_string(i % 20) + "/Rack" + std::to_string(i % kGroups);
    if (std::getenv("NOKEYS") == nullptr && i % 10 == 0)
      c.identity_file = dir() / "keys" / ("key-" + std::to_string((i / 10) % kKeys));
    rows.push_back(host::import_row_of(d, c, false));
  }
  return rows;
}

// A fresh copy of the database before the import, opened as the window opens it.
hosts::StartedHostData fresh_copy(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy_file(before_db(), folder / "korvane.db");
  return hosts::start_host_data(folder);
}

void BM_ImportApply(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto started = fresh_copy(dir() / "ours");
    auto rows = rows_for(started.data);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    auto plan = host::build_import_plan(started.data, rows);
    must(plan.has_value(), "the plan builds");
    const auto planned = std::chrono::steady_clock::now();
    auto result = host::apply_import_plan(started.data, std::move(*plan));
    must(result.saved && result.hosts == std::size_t(kRows), "the import is saved whole");
    const auto applied = std::chrono::steady_clock::now();
    state.counters["plan_ms"] = std::chrono::duration<double, std::milli>(planned - start).count();
    state.counters["apply_ms"] = std::chrono::duration<double, std::milli>(applied - planned).count();
  }
}

// The rows our import added, as the sqlite3 tool writes them out.
std::string inserted_rows_script() {
  const fs::path ours = dir() / "ours" / "korvane.db";
  const std::string dump = (dir() / "rows.sql").string();
  const std::string command = "sqlite3 '" + ours.string() +
                              "' \".mode insert groups\" \"SELECT * FROM groups\" \".mode insert credentials\" "
                              "\"SELECT * FROM credentials\" \".mode insert hosts\" \"SELECT * FROM hosts WHERE id > " +
                              std::to_string(kStored) + "\" > '" + dump + "'";
  must(std::system(command.c_str()) == 0, "the import's rows are dumped");
  must(std::system(("grep -q 'INSERT INTO \"\\?hosts' '" + dump + "'").c_str()) == 0, "the dump holds the hosts");
  std::ifstream in(dump);
  const std::string rows = base::read_rest(in);
  return "BEGIN;\n" + rows + "COMMIT;\n";
}

void BM_Sqlite3InsertsTheSameRows(benchmark::State& state) {
  const std::string script = inserted_rows_script();
  const fs::path copy = dir() / "peer" / "korvane.db";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(copy.parent_path());
    fs::create_directories(copy.parent_path());
    fs::copy_file(before_db(), copy);
    { std::ofstream(dir() / "script.sql") << script; }
    state.ResumeTiming();
    const std::string command = "sqlite3 -bail '" + copy.string() + "' < '" + (dir() / "script.sql").string() + "'";
    if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
  }
}

void BM_SavedMarksOf20000Rows(benchmark::State& state) {
  auto started = hosts::start_host_data(dir() / "before");
  std::vector<host::ImportCandidate> candidates;
  for (int i = 0; i < 20000; ++i) {
    host::ImportCandidate c;
    c.address = (i % 2 ? "stored-" : "other-") + std::to_string(i / 2) + ".lan";
    candidates.push_back(c);
  }
  for (auto _ : state) {
    const host::StoredEndpoints stored(started.data.hosts);
    std::size_t saved = 0;
    for (const auto& c : candidates) saved += stored.contains(c);
    benchmark::DoNotOptimize(saved);
  }
}

}  // namespace

BENCHMARK(BM_ImportApply)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sqlite3InsertsTheSameRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SavedMarksOf20000Rows)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  make_database();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!std::getenv("KEEP")) fs::remove_all(dir());
  return 0;
}
