// The cost of the lookups that every render makes.
#include "i18n/i18n.h"

#include <benchmark/benchmark.h>

namespace {

using namespace korvane::i18n;

// The locale is shared state, so each benchmark that depends on it sets its own, outside the timed
// loop.
void BM_LocalizeFound(benchmark::State& state) {
  set_locale("en");
  for (auto _ : state) benchmark::DoNotOptimize(localize("host.panel.title"));
}
BENCHMARK(BM_LocalizeFound);

void BM_LocalizeFallback(benchmark::State& state) {
  set_locale("ja");
  for (auto _ : state) benchmark::DoNotOptimize(localize("host.count.hosts.one"));
}
BENCHMARK(BM_LocalizeFallback);

// The arguments are built once, but plural_key runs in every pass, so its cost is included.
void BM_LocalizeWithArgs(benchmark::State& state) {
  set_locale("zh-CN");
  const Args args{{"count", "12"}};
  for (auto _ : state) benchmark::DoNotOptimize(localize(plural_key("host.count.hosts", 12), args));
}
BENCHMARK(BM_LocalizeWithArgs);

// Names its locale in the call and so needs no set_locale.
void BM_Translate(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(translate("en", "explorer.queue.status.reconnecting"));
}
BENCHMARK(BM_Translate);

}  // namespace
