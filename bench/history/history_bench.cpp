// The history tool's reading and search at their limits: a 512 KiB history (the probe's
// read) of bash with timestamps and of zsh's extended form, and 100,000 commands searched
// by two words as every draw does, beside grep -iF w1 | grep -iF w2 over the same lines.
// The histories are written here in the shells' own formats from a mix of everyday
// commands, as no recorded history may leave a user's machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/scratch.h"
#include "history/reading.h"
#include "history/testing/apply_reply.h"

namespace {

using namespace korvane;
using bench::must;

constexpr std::string_view kCommands[] = {
    "git status",
    "git push origin main",
    "git log --oneline --graph | head -40",
    "cd /srv/app && ls -la",
    "docker ps --format '{{.Names}} {{.Status}}'",
    "kubectl get pods -n production -o wide",
    "sudo systemctl restart nginx",
    "journalctl -u nginx --since '1 hour ago' | grep -i error",
    "vim /etc/nginx/sites-enabled/default",
    "tail -f /var/log/syslog",
    "python3 -m venv .venv && . .venv/bin/activate",
    "pip install -r requirements.txt",
    "make -j8 && ./build/server --port 8080",
    "ssh deploy@10.0.0.12 'uptime'",
    "echo café Straße 日本語",
};

// The n-th command, made distinct by a number so repeats stay rare as in real use.
std::string command(std::size_t n) {
  return std::string(kCommands[n % std::size(kCommands)]) + " # " + std::to_string(n / std::size(kCommands));
}

std::string bash_history(std::size_t bytes) {
  std::string out;
  for (std::size_t n = 0; out.size() < bytes; ++n)
    out += "#" + std::to_string(1700000000 + n * 7) + "\n" + command(n) + "\n";
  return out.substr(out.size() - bytes);
}

std::string zsh_history(std::size_t bytes) {
  std::string out;
  for (std::size_t n = 0; out.size() < bytes; ++n) {
    std::string c = command(n);
    // zsh writes a multi-line command with a backslash before each inner line feed.
    if (n % 50 == 0) c = "for f in *.log; do\\\n  gzip $f\\\ndone";
    out += ": " + std::to_string(1700000000 + n * 7) + ":0;" + c + "\n";
  }
  return out.substr(out.size() - bytes);
}

std::string reply(std::string_view shell, const std::string& history) {
  return "@@found\n" + std::string(shell) + " /home/u/.history\n@@shell\n" + std::string(shell) +
         "\n@@home\n/home/u\n@@file\n/home/u/.history\n@@size\n999999\n@@history\n" + history;
}

void read_history(benchmark::State& state, std::string_view shell, const std::string& history) {
  const std::string output = reply(shell, history);
  std::size_t entries = 0;
  for (auto _ : state) {
    history::TerminalHistory record;
    history::apply_history_reply(record, terminal::ExecOutput{output, false});
    entries = record.snapshot ? record.snapshot->entries.size() : 0;
    benchmark::DoNotOptimize(record);
  }
  must(entries > 0, "the history reads");
  state.counters["entries"] = double(entries);
}

void BM_ReadBash512K(benchmark::State& state) {
  read_history(state, "bash", bash_history(history::kHistoryTailBytes));
}
BENCHMARK(BM_ReadBash512K)->Unit(benchmark::kMillisecond);

void BM_ReadZsh512K(benchmark::State& state) {
  read_history(state, "zsh", zsh_history(history::kHistoryTailBytes));
}
BENCHMARK(BM_ReadZsh512K)->Unit(benchmark::kMillisecond);

constexpr std::size_t kEntries = 100000;

const history::HistorySnapshot& many() {
  static const history::HistorySnapshot s = [] {
    std::vector<history::RawEntry> raw;
    for (std::size_t n = 0; n < kEntries; ++n) raw.push_back({command(n), std::nullopt});
    history::HistorySnapshot out;
    out.entries = history::collapse_repeats(std::move(raw));
    return out;
  }();
  return s;
}

void BM_Filter100kByTwoWords(benchmark::State& state) {
  const auto& snapshot = many();
  std::size_t matched = 0;
  for (auto _ : state) {
    auto rows = history::match_entries(snapshot, "NGINX  error");
    matched = rows.size();
    benchmark::DoNotOptimize(rows);
  }
  must(matched > 0, "the filter matches");
  state.counters["matched"] = double(matched);
}
BENCHMARK(BM_Filter100kByTwoWords)->Unit(benchmark::kMillisecond);

// The same search by the shell's tools over the same commands, one line each.
void BM_GrepPair100k(benchmark::State& state) {
  const auto file = bench::scratch_folder("korvane-history-bench") / "commands.txt";
  {
    std::ofstream out(file);
    for (const auto& e : many().entries) out << e.command << "\n";
  }
  const std::string pipeline = "grep -iF NGINX " + file.string() + " | grep -iF error | wc -l";
  for (auto _ : state) {
    FILE* p = ::popen(pipeline.c_str(), "r");
    must(p != nullptr, "run grep");
    char line[64];
    while (std::fgets(line, sizeof line, p)) benchmark::DoNotOptimize(line);
    must(::pclose(p) == 0, "grep ran");
  }
  std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(BM_GrepPair100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
