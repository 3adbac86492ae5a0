// What views and the change path pay: a snapshot per draw, a change that alters
// nothing, and reading and writing the whole file.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "settings/settings_file.h"
#include "settings/store.h"

namespace {

using namespace korvane::settings;

void BM_Snapshot(benchmark::State& state) {
  SettingsStore store(default_settings(), std::filesystem::path("/nonexistent/settings.json"));
  for (auto _ : state) {
    auto snapshot = settings_snapshot(store);
    benchmark::DoNotOptimize(snapshot->terminal_font.size);
  }
}
BENCHMARK(BM_Snapshot);

void BM_UnchangedUpdate(benchmark::State& state) {
  SettingsStore store(default_settings(), std::nullopt);
  for (auto _ : state) {
    update_settings(store, [](AppSettings& s) { s.terminal_font.size = 13; });
  }
}
BENCHMARK(BM_UnchangedUpdate);

void BM_Parse(benchmark::State& state) {
  const std::string text = *serialize_settings(default_settings());
  for (auto _ : state) benchmark::DoNotOptimize(parse_settings(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Parse);

void BM_Serialize(benchmark::State& state) {
  const AppSettings s = default_settings();
  for (auto _ : state) benchmark::DoNotOptimize(serialize_settings(s));
}
BENCHMARK(BM_Serialize);

}  // namespace
