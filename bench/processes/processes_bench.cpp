// The processes tool over a 5,000-line answer (a real run's process lines repeated under
// new pids): the answer parsed into a snapshot, the list filtered and sorted, and the
// first screen of cards drawn; together they must fit in one 16 ms frame. A reading's cost
// to the UI thread, now that the parse runs on the executor, beside the old parse on it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/scratch.h"
#include "processes/model.h"
#include "processes/process_rows.h"
#include "processes/testing/apply_probe.h"
#include "shared/item_views.h"
#include "app/assets/asset_source.h"

namespace {

using namespace korvane;
using bench::must;

constexpr int kLines = 5000;

// The run's header sections, then its process lines again and again, each under a pid of
// its own; `processes_only` leaves out the kernel threads, which the list skips, so every
// line is a process on the list.
std::string answer(bool processes_only = false) {
  std::ifstream in(KORVANE_PROCESSES_RUN);
  must(in.good(), "read the run");
  std::string header, line;
  std::vector<std::string> processes;
  bool in_list = false;
  while (std::getline(in, line)) {
    if (line == "@@processes") {
      in_list = true;
      continue;
    }
    (in_list ? processes.emplace_back(line) : header.append(line + "\n"));
  }
  if (processes_only)
    std::erase_if(processes, [](const std::string& p) { return !processes::parse_process_line(p, {}, 4096); });
  must(!processes.empty(), "the run lists processes");
  std::string out = header + "@@processes\n";
  for (int i = 0; i < kLines; ++i) {
    const std::string& p = processes[std::size_t(i) % processes.size()];
    const auto space = p.find(' '), open = p.find(" (");
    out += p.substr(0, space) + " " + std::to_string(100000 + i) + p.substr(open) + "\n";
  }
  return out;
}

const std::string& text() {
  static const std::string t = answer();
  return t;
}

// 5,000 processes.
const terminal::ExecOutput& processes_output() {
  static const terminal::ExecOutput o{answer(true), false};
  return o;
}

std::shared_ptr<const processes::ProcessSnapshot> snapshot() {
  processes::ProcessTerminalState state;
  processes::apply_process_probe(state, terminal::ExecOutput{text(), false}, 1, std::time(nullptr));
  return state.snapshot;
}

void BM_Parse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(snapshot());
  state.counters["entries"] = double(snapshot()->entries.size());
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_FilterAndSort(benchmark::State& state) {
  const auto snap = snapshot();
  for (auto _ : state) {
    benchmark::DoNotOptimize(processes::visible_rows(*snap, "", {processes::SortKey::Cpu, true}));
    benchmark::DoNotOptimize(processes::visible_rows(*snap, "s", {processes::SortKey::Memory, true}));
  }
}
BENCHMARK(BM_FilterAndSort)->Unit(benchmark::kMillisecond);

// A refresh as the user sees it: parsed, sorted by memory, and the sidebar's first screen
// of cards painted.
void BM_RefreshFrame(benchmark::State& state) {
  shared::ListView view("processes-rows");
  auto* model = new processes::ProcessListModel(&view);
  view.setModel(model);
  view.setItemDelegate(new processes::ProcessCardDelegate(&view));
  view.resize(340, 900);
  QPixmap frame(view.size());
  for (auto _ : state) {
    auto snap = snapshot();
    model->set_rows(snap, processes::visible_rows(*snap, "", {}));
    view.render(&frame);
  }
}
BENCHMARK(BM_RefreshFrame)->Unit(benchmark::kMillisecond);

// What the panel's UI thread does with one reading: files it, then lists it sorted.
struct UiSide {
  shared::ListView view{"processes-rows"};
  processes::ProcessListModel* model = new processes::ProcessListModel(&view);
  processes::ProcessTerminalState state;
  UiSide() { view.setModel(model); }
  void list() {
    model->set_rows(state.snapshot, processes::visible_rows(*state.snapshot, "", {}));
    benchmark::DoNotOptimize(model->rowCount());
  }
};

// As before: the reply parsed on the UI thread.
void BM_ReadingOnUiThreadParsedThere(benchmark::State& state) {
  UiSide ui;
  const auto& output = processes_output();
  for (auto _ : state) {
    processes::apply_process_probe(ui.state, output, 1, std::time(nullptr));
    ui.list();
  }
}
BENCHMARK(BM_ReadingOnUiThreadParsedThere)->Unit(benchmark::kMillisecond);

// Now: the executor parsed it (untimed here), the UI files and lists it.
void BM_ReadingOnUiThreadParsedOff(benchmark::State& state) {
  UiSide ui;
  const auto& output = processes_output();
  for (auto _ : state) {
    state.PauseTiming();
    processes::ParsedProcesses parsed = processes::read_processes(output, ui.state.baseline, 1, std::time(nullptr));
    state.ResumeTiming();
    processes::file_processes(ui.state, std::move(parsed));
    ui.list();
  }
  state.counters["entries"] = double(ui.state.snapshot->entries.size());
}
BENCHMARK(BM_ReadingOnUiThreadParsedOff)->Unit(benchmark::kMillisecond);

// The executor's share of a reading.
void BM_ReadingParseOnExecutor(benchmark::State& state) {
  const auto& output = processes_output();
  processes::ProcessBaseline before;
  for (auto _ : state) {
    auto read = processes::read_processes(output, before, 1, std::time(nullptr));
    before = std::get<processes::ProcessReading>(read).baseline;
    benchmark::DoNotOptimize(read);
  }
}
BENCHMARK(BM_ReadingParseOnExecutor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  korvane::app::assets::install_assets();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
