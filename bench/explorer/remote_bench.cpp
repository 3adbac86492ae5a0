// A remote folder of 100,000 files (--files=N to change the count) on a loopback sshd in an
// SFTP tab's remote pane: going there to the first frame with rows, a re-sort per column,
// the hidden-files toggle and a reload with every row selected, each to its next frame,
// beside `sftp -b` running `ls -l` there in the same run. The event loop's longest single
// pass over all of it is the longest stall the user would feel; leaving the folder again
// is kept apart. Each figure is the median of five runs, ours and sftp's in turn. The
// memory the folder takes is that of the first visit (peak and resident growth); the whole
// session's peak is this process's resident size sampled every 20 ms from start to end, or
// the kernel's peak counter from the first visit on when higher; both stand beside sftp's
// whole peak, sampled from sftp's own /proc as it runs.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <utility>
#include <unistd.h>
#include <vector>

#include "base/free_memory.h"
#include "bench/peer_peak.h"
#include "bench/rss.h"
#include "bench/scratch.h"
#include "bench/sftp_batch.h"
#include "bench/explorer_window.h"
#include "explorer/qt/file_listing.h"
#include "explorer/qt/file_pane.h"
#include "i18n/i18n.h"
#include "app/assets/asset_source.h"
#include "explorer/qt/testing/file_pane_watch.h"

namespace {

using namespace korvane;
using explorer::qt::FilePane;
namespace fs = std::filesystem;

constexpr int kRuns = 5;
int file_count = 100000;
double worst_pass_ms = 0;
// The longest pass while leaving the big folder for "/", apart: its rows go then.
double worst_leaving_ms = 0;

fs::path make_folder() {
  const fs::path d = bench::scratch_folder("korvane-explorer-remote-bench") / "files";
  fs::create_directories(d);
  for (int i = 0; i < file_count; ++i) {
    // A tenth are dot files, so that the hidden toggle has work to do.
    const std::string name = (i % 10 == 0 ? ".file-" : "File ") + std::to_string(i) + (i % 3 ? ".txt" : ".tar.gz");
    const int fd = ::open((d / name).c_str(), O_CREAT | O_WRONLY, 0644);
    bench::must(fd >= 0, "create");
    if (i % 7 == 0) bench::must(::write(fd, "abc", 3) == 3, "write");
    ::close(fd);
  }
  return d;
}

// Runs the event loop one pass at a time until `done` holds, keeping the longest pass.
template <class F>
bool pump_until(F&& done, int limit_ms) {
  QElapsedTimer total;
  total.start();
  while (!done() && total.elapsed() < limit_ms) {
    QElapsedTimer pass;
    pass.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    worst_pass_ms = std::max(worst_pass_ms, pass.nsecsElapsed() / 1e6);
  }
  return done();
}

// The pane painted at once into its window, the frame the user sees: no image of the
// bench's own beside the window's is counted in the memory figures.
void paint_frame(FilePane& pane) {
  pane.repaint();
}

double timed_paint(FilePane& pane) {
  QElapsedTimer t;
  t.start();
  paint_frame(pane);
  return t.nsecsElapsed() / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void go(explorer::qt::ExplorerPanel& panel, const std::string& path) {
  app::ExplorerCommand c;
  c.kind = app::ExplorerCommandKind::GoTo;
  c.side = app::PaneSide::Remote;
  c.path = path;
  panel.run_command(c);
}

// What going to the folder added to this process, in KiB: at its peak and once shown.
struct FolderMemory {
  long peak_kib = 0;
  long resident_kib = 0;
  long process_peak_kib = 0;  // the whole process's peak meanwhile
};

// GoTo the folder until its rows are painted, in ms; each run starts from "/".
double navigate_to_rows(explorer::qt::ExplorerPanel& panel, const std::string& folder, FolderMemory* memory = nullptr) {
  FilePane& pane = panel.remote_pane();
  const double before = std::exchange(worst_pass_ms, 0);
  go(panel, "/");
  bench::must(pump_until([&] { return pane.path() == "/" && !explorer::qt::testing::loading(pane); }, 60000),
              "root listing");
  worst_leaving_ms = std::max(worst_leaving_ms, worst_pass_ms);
  worst_pass_ms = before;
  long resident_before = 0;
  if (memory) {
    bench::reset_peak_rss();
    resident_before = bench::rss_kib();
  }
  QElapsedTimer t;
  t.start();
  go(panel, folder);
  bench::must(pump_until([&] { return pane.path() == folder && !explorer::qt::testing::loading(pane); }, 300000),
              "folder listing");
  bench::must(!pane.error(), "folder listing failed");
  bench::must(pane.listing()->rowCount() > 1, "rows shown");
  paint_frame(pane);
  const double ms = t.nsecsElapsed() / 1e6;
  if (memory) {
    const long peak = bench::peak_rss_kib();
    *memory = {peak - resident_before, bench::rss_kib() - resident_before, peak};
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  // The allocator set up as the program's own main does first.
  base::keep_large_blocks_apart();
  // This process's resident size over all of the session: every visit, the sorts, the
  // toggles and the reloads, beside sftp's own whole peak.
  bench::SessionPeak session;
  if (auto n = bench::take_option(argc, argv, "--files=")) file_count = std::stoi(*n);
  QApplication app(argc, argv);
  korvane::app::assets::install_assets();
  i18n::set_locale("en");
  const fs::path folder = make_folder();
  bench::SftpPeer peer;

  const fs::path local = folder.parent_path() / "local";
  fs::create_directories(local);
  bench::ExplorerWindow window(peer.setup(local));
  auto& panel = *window.panel;
  bench::must(pump_until([&] { return panel.connection_state() == explorer::ConnectionState::Connected; }, 20000),
              "connected");

  // Ours and sftp in turn, round after round, so that a change of the machine's load falls
  // on both alike.
  worst_pass_ms = 0;
  std::vector<double> ours, theirs, ratios;
  long sftp_peak_kib = 0;
  FolderMemory memory;
  for (int i = 0; i < kRuns; ++i) {
    ours.push_back(navigate_to_rows(panel, folder.string(), i == 0 ? &memory : nullptr));
    const auto s = bench::run_sftp_batch(peer.server, peer.world.known_hosts(), folder.parent_path(),
                                         "ls -l \"" + folder.string() + "\"\n");
    bench::must(s.has_value(), "sftp -b ls -l");
    theirs.push_back(s->seconds * 1000);
    sftp_peak_kib = std::max(sftp_peak_kib, s->peak_kib);
    ratios.push_back(ours.back() / theirs.back());
  }
  const double rows_ms = median(ours);
  std::printf("%-28s %9.1f ms  (%d files)\n", "sftp -b ls -l", median(theirs), file_count);
  std::printf("%-28s %9.1f ms  %.2fx sftp, median of %d rounds' ratios  (%d rows)\n", "navigate to first rows", rows_ms,
              median(ratios), kRuns, panel.remote_pane().listing()->rowCount());
  std::printf("%-28s %9.1f ms\n", "  its longest stall", worst_pass_ms);
  std::printf("%-28s %9.1f ms\n", "  leaving it, longest stall", worst_leaving_ms);
  std::printf("%-28s %9.1f MB  %.2fx sftp's peak (%.1f MB)\n", "memory of the folder, peak", memory.peak_kib / 1024.0,
              double(memory.peak_kib) / double(std::max(sftp_peak_kib, 1L)), sftp_peak_kib / 1024.0);
  std::printf("%-28s %9.1f MB\n", "  resident once shown", memory.resident_kib / 1024.0);
  std::printf("%-28s %9.1f MB  %.2fx sftp's peak\n", "  process peak at 1st visit", memory.process_peak_kib / 1024.0,
              double(memory.process_peak_kib) / double(std::max(sftp_peak_kib, 1L)));

  FilePane& pane = panel.remote_pane();
  const auto columns = pane.listing()->columns().size();
  for (std::size_t column = 0; column < columns; ++column) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
      QElapsedTimer t;
      t.start();
      pane.listing()->toggle_column_sort(static_cast<int>(column));
      const double sort_ms = t.nsecsElapsed() / 1e6;
      times.push_back(sort_ms + timed_paint(pane));
      worst_pass_ms = std::max(worst_pass_ms, times.back());
    }
    std::printf("%-28s %9.1f ms\n", ("sort by " + pane.listing()->columns()[column].key).c_str(), median(times));
  }
  std::vector<double> toggles;
  for (int i = 0; i < kRuns * 2; ++i) {
    QElapsedTimer t;
    t.start();
    pane.set_show_hidden(!pane.hidden_shown());
    toggles.push_back(t.nsecsElapsed() / 1e6 + timed_paint(pane));
    worst_pass_ms = std::max(worst_pass_ms, toggles.back());
  }
  std::printf("%-28s %9.1f ms\n", "hidden toggle", median(toggles));

  // A reload with rows selected, as after every file operation: the selection is kept
  // over the new rows.
  std::vector<double> reloads;
  double worst_reload_ms = 0;
  for (int i = 0; i < kRuns; ++i) {
    pane.click_row(pane.listing()->rows().visible(1).name, explorer::SelectMode::Plain);
    pane.click_row(pane.listing()->rows().visible(pane.listing()->rows().visible_count() - 1).name,
                   explorer::SelectMode::Range);
    const double before = std::exchange(worst_pass_ms, 0);
    const auto generation = pane.load_generation();
    QElapsedTimer t;
    t.start();
    app::ExplorerCommand c;
    c.kind = app::ExplorerCommandKind::Refresh;
    c.side = app::PaneSide::Remote;
    panel.run_command(c);
    bench::must(pump_until([&] { return pane.load_generation() > generation && !explorer::qt::testing::loading(pane); },
                           300000),
                "reload");
    bench::must(!pane.selected_names().empty(), "selection kept");
    reloads.push_back(t.nsecsElapsed() / 1e6 + timed_paint(pane));
    worst_reload_ms = std::max(worst_reload_ms, worst_pass_ms);
    worst_pass_ms = std::max(before, worst_pass_ms);
  }
  std::printf("%-28s %9.1f ms\n", "reload keeping a selection", median(reloads));
  std::printf("%-28s %9.1f ms\n", "  its longest stall", worst_reload_ms);
  std::printf("%-28s %9.1f ms\n", "longest UI stall overall", std::max(worst_pass_ms, worst_leaving_ms));
  session.stop();
  // The kernel's own peak since the first visit's reset covers the rest of the session
  // whole: on a busy machine the sampler may be late for a short peak.
  const long whole_kib = std::max(session.kib(), bench::peak_rss_kib());
  std::printf("%-28s %9.1f MB  sftp's peak %.1f MB, %.2fx\n", "peak of the whole session", whole_kib / 1024.0,
              sftp_peak_kib / 1024.0, double(whole_kib) / double(std::max(sftp_peak_kib, 1L)));
  panel.shut_down();
  fs::remove_all(bench::scratch_folder("korvane-explorer-remote-bench"));
  return 0;
}
