// A local folder of 100,000 files (--files=N to change the count) in a file pane: the
// listing to the first frame with rows, a re-sort per column, the hidden-files toggle and
// a scroll from end to end frame by frame, beside `ls -l` of the same folder in the same
// run. The scroll reports its slowest frame as "worst_ms".
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPixmap>
#include <QScrollBar>
#include <fcntl.h>
#include <unistd.h>

#include "bench/scratch.h"
#include "explorer/qt/file_listing.h"
#include "explorer/qt/file_pane.h"
#include "i18n/i18n.h"
#include "shared/item_views.h"
#include "app/assets/asset_source.h"

namespace {

using namespace korvane;
using explorer::qt::FilePane;

// Read once, when folder() first builds the tree, so main must set it before a benchmark runs; a
// later change has no effect.
int file_count = 100000;

// The first call writes the files inside the static's initialiser and later calls only hand back
// the path. Benchmarks therefore call it before their timed loop.
const std::filesystem::path& folder() {
  static const auto dir = [] {
    auto d = bench::scratch_folder("korvane-explorer-bench") / "files";
    std::filesystem::create_directories(d);
    for (int i = 0; i < file_count; ++i) {
      // A tenth are dot files, so that the hidden toggle has work to do.
      const std::string name = (i % 10 == 0 ? ".file-" : "File ") + std::to_string(i) + (i % 3 ? ".txt" : ".tar.gz");
      // No O_TRUNC: a file already there is opened again and keeps its content. Number 0 is
      // ".file-0.tar.gz", number 1 is "File 1.txt".
      const int fd = ::open((d / name).c_str(), O_CREAT | O_WRONLY, 0644);
      bench::must(fd >= 0, "create");
      // Every seventh file holds three bytes and a newly made one otherwise none, so sizes differ
      // between rows.
      if (i % 7 == 0) bench::must(::write(fd, "abc", 3) == 3, "write");
      ::close(fd);
    }
    return d;
  }();
  return dir;
}

std::shared_ptr<const sftp::LocalFileSystem> files() {
  static const auto fs = std::make_shared<sftp::LinuxFileSystem>();
  return fs;
}

// Runs the event loop until `done` holds; false after `limit_ms`.
template <class F>
bool wait_for(F&& done, int limit_ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limit_ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // Asked once more after the loop, so a condition met in the last pass still counts. `done` may
  // thus be called again after it held and must not use up what it reports.
  return done();
}

// render() draws synchronously, so the whole cost of the frame is spent by the time this returns,
// with no wait for a paint event.
void paint(FilePane& pane) {
  QPixmap frame(pane.size());
  pane.render(&frame);
}

void load(FilePane& pane) {
  bool done = false;
  // Set before the load starts, so that its event cannot be missed. Any event ends the wait,
  // whatever its kind; failure is told by error() below.
  pane.on_event = [&](explorer::qt::PaneEvent) { done = true; };
  pane.spawn_listing_load(folder().string(), explorer::NavigationKind::Navigate, files());
  bench::must(wait_for([&] { return done; }, 120000), "listing");
  // The handler refers to the local `done`, so it must be gone before this function returns.
  pane.on_event = nullptr;
  bench::must(!pane.error(), "listing failed");
}

// The listing and the first paint are done here, outside the callers' timed loops.
std::unique_ptr<FilePane> loaded_pane() {
  auto pane = std::make_unique<FilePane>(app::PaneSide::Local, 1, "");
  pane->resize(900, 800);
  pane->show();
  load(*pane);
  paint(*pane);
  return pane;
}

void BM_LsLong(benchmark::State& state) {
  const std::string command = "ls -l '" + folder().string() + "' > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("ls failed");
}
// Wall time, since ls works in a child process whose CPU time is not this thread's.
BENCHMARK(BM_LsLong)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstFrameWithRows(benchmark::State& state) {
  folder();
  for (auto _ : state) {
    FilePane pane(app::PaneSide::Local, 1, "");
    pane.resize(900, 800);
    pane.show();
    load(pane);
    paint(pane);
    // The timer stands still for hide() alone; building, loading and painting the pane are all
    // counted.
    state.PauseTiming();
    pane.hide();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstFrameWithRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResortColumn(benchmark::State& state) {
  auto pane = loaded_pane();
  const int column = static_cast<int>(state.range(0));
  for (auto _ : state) {
    pane->listing()->toggle_column_sort(column);
    paint(*pane);
  }
  state.SetLabel(pane->listing()->columns()[static_cast<std::size_t>(column)].key);
}
// Columns 0 to 3, both ends included. The label indexes columns() unchecked, so the listing needs
// at least four.
BENCHMARK(BM_ResortColumn)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HiddenToggle(benchmark::State& state) {
  auto pane = loaded_pane();
  bool shown = false;
  for (auto _ : state) {
    // Flipped each time, so that no call repeats the value of the one before.
    shown = !shown;
    pane->set_show_hidden(shown);
    paint(*pane);
  }
}
BENCHMARK(BM_HiddenToggle)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrollEndToEnd(benchmark::State& state) {
  auto pane = loaded_pane();
  QScrollBar* bar = pane->table()->verticalScrollBar();
  // At least 1: a step of 0 would keep the scroll loop below from ever ending.
  const int step = std::max(1, pane->table()->viewport()->height() / 2);
  double worst = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    bar->setValue(0);
    // With a viewport 700 high the step is 350 and each jump 70,000; a maximum of 200,000 then
    // gives frames at 0, 70,000 and 140,000.
    for (int v = 0; v <= bar->maximum(); v += step * 200) {
      QElapsedTimer t;
      t.start();
      bar->setValue(v);
      paint(*pane);
      // Covers moving the bar and painting, in ms; the worst is kept over all iterations, not per
      // iteration.
      worst = std::max(worst, t.nsecsElapsed() / 1e6);
      ++frames;
    }
  }
  state.counters["worst_ms"] = worst;
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_ScrollEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (auto n = bench::take_option(argc, argv, "--files=")) file_count = std::stoi(*n);
  // Must exist before any benchmark creates a widget.
  QApplication app(argc, argv);
  korvane::app::assets::install_assets();
  i18n::set_locale("en");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(bench::scratch_folder("korvane-explorer-bench"));
  return 0;
}
