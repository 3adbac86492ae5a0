// Opening and loading a hosts database of N hosts (--hosts=N, 10,000 by default), adding
// and saving one host in it, and the sqlite3 command-line tool running the same SELECTs
// on the same file. --db=PATH keeps the file there and uses it again when it exists,
// so that a large file is built once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/scratch.h"
#include "hosts/data/store_ops.h"
#include "hosts/database/load.h"
#include "hosts/database/open.h"
#include "hosts/model/host_rules.h"

namespace {

using namespace korvane::hosts;

int host_count = 10000;  // --hosts=N
constexpr int kGroups = 200;
constexpr int kCredentials = 100;

using korvane::bench::must;

const std::filesystem::path& folder() {
  return korvane::bench::scratch_folder("korvane-hosts-bench");
}

std::string kept_db;  // --db=PATH

std::string db_path() {
  return kept_db.empty() ? (folder() / "korvane.db").string() : kept_db;
}

// A file of N hosts in 200 groups, a third of them logging in with one of 100
// credentials, some through jump hosts, each with a bookmark and every tenth with a forward.
void build_database() {
  static bool built = false;
  if (built) return;
  built = true;
  if (!kept_db.empty() && std::filesystem::exists(kept_db)) return;
  const auto started = std::chrono::steady_clock::now();
  auto db = open_hosts_database(db_path());
  must(db.has_value(), "open");
  auto data = load_hosts_data(std::move(*db));
  must(data.has_value(), "load");
  HostData& d = *data;
  must(begin_store_transaction(d), "batch");
  for (int g = 0; g < kGroups; ++g) add_group(d, "group " + std::to_string(g), std::nullopt);
  for (int c = 0; c < kCredentials; ++c)
    add_credential(d, *normalize_credential({"cred " + std::to_string(c), "user" + std::to_string(c),
                                             "/home/u/.ssh/id_" + std::to_string(c), CredentialKind::Key}));
  for (int h = 0; h < host_count; ++h) {
    HostInput in;
    in.name = "host " + std::to_string(h);
    in.address =
        "10." + std::to_string(h / 65536) + "." + std::to_string((h / 256) % 256) + "." + std::to_string(h % 256);
    in.username = "root";
    in.group_id = 1 + h % kGroups;
    if (h % 3 == 0) in.credential_id = 1 + h % kCredentials;
    if (h % 7 == 0 && h > 0) in.route = RouteJump{{1, 2}};
    in.notes = "notes for host " + std::to_string(h);
    auto id = add_host(d, in);
    must(id.has_value(), "host");
    add_bookmark(d, *id, Side::Remote, "/var/log");
    if (h % 10 == 0)
      add_forward(d, ForwardDraft{ForwardTarget{"db.internal", 5432}, "127.0.0.1",
                                  static_cast<std::uint16_t>(10000 + h / 10), *id, "", ForwardKind::Local, false});
  }
  end_store_transaction(d);
  must(d.events.empty(), "writes");
  std::fprintf(stderr, "built %d hosts in %.2f s\n", host_count,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

void BM_OpenAndLoad(benchmark::State& state) {
  build_database();
  for (auto _ : state) {
    auto db = open_hosts_database(db_path());
    auto data = load_hosts_data(std::move(*db));
    benchmark::DoNotOptimize(data->hosts.size());
    if (data->hosts.size() != static_cast<std::size_t>(host_count)) state.SkipWithError("wrong host count");
    // The program keeps what it loaded; freeing it is no part of the load.
    state.PauseTiming();
    data = std::unexpected(DbError{});
    state.ResumeTiming();
  }
  state.counters["hosts"] = host_count;
}
BENCHMARK(BM_OpenAndLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostSave(benchmark::State& state) {
  build_database();
  auto db = open_hosts_database(db_path());
  auto data = load_hosts_data(std::move(*db));
  HostData& d = *data;
  Id id = d.hosts[host_count / 2].id;
  int n = 0;
  for (auto _ : state) {
    HostInput in = clone_host_details(*d.find_host(id));
    in.notes = "edited " + std::to_string(++n);
    if (!save_host(d, id, std::move(in))) state.SkipWithError("save refused");
  }
  if (!d.events.empty()) state.SkipWithError("a save failed");
}
BENCHMARK(BM_HostSave)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One more host in a file of N, written through as the host dialog does. The hosts
// go into a copy of the file, dropped afterwards, so that the file keeps its N.
void BM_AddHost(benchmark::State& state) {
  build_database();
  const auto scratch = folder() / "scratch.db";
  std::filesystem::copy_file(db_path(), scratch, std::filesystem::copy_options::overwrite_existing);
  {
    auto db = open_hosts_database(scratch.string());
    must(db.has_value(), "open the copy");
    auto data = load_hosts_data(std::move(*db));
    must(data.has_value(), "load the copy");
    HostData& d = *data;
    int n = 0;
    for (auto _ : state) {
      HostInput in;
      in.name = "added " + std::to_string(++n);
      in.address = "192.0.2.1";
      in.username = "root";
      in.group_id = 1 + n % kGroups;
      if (!add_host(d, in)) state.SkipWithError("add refused");
    }
    if (!d.events.empty()) state.SkipWithError("an add failed");
  }
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(scratch.string() + suffix);
}
BENCHMARK(BM_AddHost)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The load's SELECTs, as the command-line tool runs them.
const char* const kSelects =
    "SELECT id, name, parent_id, sort_order, expanded, sync_id, edited_ms FROM groups ORDER BY id;\n"
    "SELECT id, public_id, group_id, sort_order, name, address, port, auth, username, credential_id, route, "
    "proxy_kind, proxy_host, proxy_port, proxy_username, notes, os, protocol, serial_baud, serial_data_bits, "
    "serial_parity, serial_stop_bits, serial_flow, telnet_user_prompt, telnet_pass_prompt, sidebar_tool, "
    "edited_ms, directory_follow, credential_username, one_time_code, one_time_code_prompt, login_commands, "
    "proxy_command, sync_browsing, legacy_algorithms, backspace, shell_only, line_delay_ms, "
    "character_delay_ms, history_file FROM hosts ORDER BY id;\n"
    "SELECT host_id, jump_id FROM host_jumps ORDER BY host_id, position;\n"
    "SELECT host_id, rule_id, expect, send, hidden FROM login_rules ORDER BY host_id, position;\n"
    "SELECT id FROM hosts WHERE last_connected_at IS NOT NULL ORDER BY last_connected_at DESC, id DESC;\n"
    "SELECT host_id, side, path, sort_order, edited_ms FROM bookmarks ORDER BY sort_order, host_id, side, path;\n"
    "SELECT id, host_id, name, kind, bind_host, bind_port, target_host, target_port, auto_start, sort_order, "
    "sync_id, edited_ms FROM forwards ORDER BY sort_order, id;\n"
    "SELECT id, keychain_id, name, kind, username, key_path, sort_order, edited_ms FROM credentials ORDER BY sort_order, id;\n"
    "SELECT id, name, sync_id, edited_ms, parent_id, sort_order FROM snippet_categories ORDER BY id;\n"
    "SELECT id, category_id, name, command, scope_group_id, scope_host_id, run_on_click, sync_id, edited_ms, "
    "sort_order FROM snippets ORDER BY id;\n"
    "SELECT id, name, sort_order, expanded FROM terminal_groups ORDER BY id;\n"
    "SELECT id, group_id, name, renamed, title, directory, sort_order FROM saved_terminals ORDER BY id;\n"
    "SELECT terminal_id, front FROM saved_terminal_tabs ORDER BY position;\n"
    "SELECT kind, id, edited_ms FROM secret_edits;\n"
    "SELECT kind, id FROM sync_pending ORDER BY kind, id;\n"
    "SELECT address, port FROM legacy_servers ORDER BY address, port;\n"
    "SELECT id, public_id, name, protocol, base_url, models, sort_order, edited_ms, context_window FROM "
    "ai_providers ORDER BY sort_order, id;\n"
    "SELECT state FROM sync_state WHERE one = 1;\n";

void run_cli(benchmark::State& state, const std::string& script) {
  korvane::bench::run_sqlite3(state, folder(), db_path(), script);
}

void BM_Sqlite3CliSameSelects(benchmark::State& state) {
  build_database();
  run_cli(state, kSelects);
}
BENCHMARK(BM_Sqlite3CliSameSelects)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tool's own start and exit, to read the figure above against.
void BM_Sqlite3CliStartOnly(benchmark::State& state) {
  build_database();
  run_cli(state, "SELECT 1;\n");
}
BENCHMARK(BM_Sqlite3CliStartOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // --hosts=N and --db=PATH are ours; the rest goes to the benchmark library.
  if (auto n = korvane::bench::take_option(argc, argv, "--hosts=")) {
    host_count = std::atoi(n->c_str());
    must(host_count > 0, "--hosts must be a positive number");
  }
  if (auto db = korvane::bench::take_option(argc, argv, "--db=")) kept_db = *db;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder());
  return 0;
}
