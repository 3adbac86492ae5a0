// The Logs tab's search over a full window (10,000 lines of about 50 bytes with their
// timestamps), plain and by regex, as one keystroke runs it, beside grep -F and grep -E.
#include <cstdio>
#include <string>

#include "bench/scratch.h"
#include "kubernetes/logs.h"

namespace korvane {
namespace {

using bench::must;

// Built on the first call and kept, so the in-process searches and the file given to grep hold the
// same bytes.
const std::string& window() {
  static const std::string text = [] {
    std::string out;
    const char* levels[] = {"INFO", "WARN", "ERROR", "DEBUG"};
    // Starting minutes and seconds at 10 keeps both at two digits: i = 9,999 gives minute 26 and
    // second 59.
    for (int i = 0; i < 10'000; ++i)
      out += "2024-05-01T10:" + std::to_string(10 + i / 600 % 50) + ":" + std::to_string(10 + i % 50) + "Z " +
             levels[i % 4] + " request " + std::to_string(i) + " took " + std::to_string(i % 97) + "ms\n";
    return out;
  }();
  return text;
}

// Splitting the text and choosing the shown lines happen once, before the loop, so only the search
// itself is timed.
void search(benchmark::State& state, std::string_view needle, bool regex) {
  const auto lines = kubernetes::log_lines_of(window());
  const auto shown = kubernetes::shown_log_lines(lines);
  std::size_t matched = 0;
  for (auto _ : state) {
    auto found = kubernetes::search_log_lines(lines, shown, needle, regex);
    must(found.has_value(), "the search runs");
    matched = found->lines.size();
    benchmark::DoNotOptimize(found);
  }
  must(matched > 0, "the search matches");
  state.counters["matched"] = double(matched);
}

void BM_PlainSearch10k(benchmark::State& state) {
  // ERROR falls where i % 4 is 2, so this finds 278 lines: 3 from 10 to 19, 25 from 100 to 199 and
  // 250 from 1000 to 1999.
  search(state, "ERROR request 1", false);
}
BENCHMARK(BM_PlainSearch10k)->Unit(benchmark::kMillisecond);

void BM_RegexSearch10k(benchmark::State& state) {
  search(state, "ERROR request 1[0-9]+ took [0-9]ms", true);
}
BENCHMARK(BM_RegexSearch10k)->Unit(benchmark::kMillisecond);

void grep(benchmark::State& state, const std::string& options) {
  const auto file = bench::scratch_folder("korvane-kube-logs-bench") / "logs.txt";
  {
    // The inner block closes the stream, which flushes the text to disk before grep reads it.
    std::ofstream out(file);
    out << window();
  }
  // The shell started by popen strips the single quotes in options, which keep a pattern with
  // spaces as one argument. Each timed run includes starting these processes and reading the file.
  const std::string pipeline = "grep " + options + " " + file.string() + " | wc -l";
  for (auto _ : state) {
    FILE* p = ::popen(pipeline.c_str(), "r");
    must(p != nullptr, "run grep");
    char line[64];
    while (std::fgets(line, sizeof line, p)) benchmark::DoNotOptimize(line);
    must(::pclose(p) == 0, "grep ran");
  }
}

void BM_GrepFixed10k(benchmark::State& state) {
  grep(state, "-F 'ERROR request 1'");
}
BENCHMARK(BM_GrepFixed10k)->Unit(benchmark::kMillisecond);

void BM_GrepExtended10k(benchmark::State& state) {
  grep(state, "-E 'ERROR request 1[0-9]+ took [0-9]ms'");
}
BENCHMARK(BM_GrepExtended10k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
