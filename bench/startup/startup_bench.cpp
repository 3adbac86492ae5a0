// Start-up of the program with 10,000 saved hosts (--hosts=N to change the count): the
// time from starting the process to its top-level window being mapped on a private Xvfb,
// and the resident memory one second later; xterm and alacritty are started the same way
// under the same server in the same run. --program= names the binary (build-release's).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/rss.h"
#include "bench/desktop_start.h"
#include "bench/scratch.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using bench::must;

int host_count = 10000;
std::string program = "build-release/korvane";
// Empty until start_xvfb fills it; the watching connection and the started programs both use it,
// so they meet on one server.
std::string display;
pid_t xvfb_pid = -1;

const std::filesystem::path& folder() {
  return bench::scratch_folder("korvane-startup-bench");
}

void build_data_folder() {
  bench::build_hosts_data_folder(folder(), host_count);
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
  return bench::spawn_on_display(display, args, extra_env);
}

void start_xvfb() {
  display = bench::start_xvfb(xvfb_pid);
}

long rss_kib_of(pid_t pid) {
  return bench::rss_kib_in("/proc/" + std::to_string(pid) + "/status");
}

void end(pid_t pid) {
  bench::end_process(pid);
}

struct Start {
  double seconds = 0;
  long rss_kib = 0;
};

// Watches the root window for the first top-level window that is mapped.
std::optional<Start> start_once(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) return std::nullopt;
  // The connection's screen number is not asked for, so the watch is on the first screen's root.
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // Substructure notification on the root reports the mapping of its direct children, which is
  // what makes a window count as top-level.
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
  // A round trip: the mask is in place before the program starts.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  // Taken before the spawn, so creating the process is part of the measured time.
  const auto t0 = Clock::now();
  const pid_t pid = spawn(args, env);
  std::optional<Start> out;
  if (pid > 0) {
    const auto deadline = t0 + 30s;
    while (!out && Clock::now() < deadline) {
      // The wait ends after 50 ms even when no event comes, so the deadline is checked again on a
      // silent display.
      pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
      ::poll(&p, 1, 50);
      // One read of the socket can queue several events inside xcb, and poll would not report
      // those again, so the queue is emptied on each pass.
      while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        // The top bit of the type only marks events sent by another client, so it is masked off
        // before comparing.
        if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
          auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
          // Override-redirect windows, such as menus and tooltips, do not count, and a later
          // window does not replace the first time.
          if (!map->override_redirect && !out) out = Start{std::chrono::duration<double>(Clock::now() - t0).count(), 0};
        }
        free(e);
      }
    }
    if (out) {
      // The start time is already stored, so this second is left out of it.
      std::this_thread::sleep_for(1s);
      out->rss_kib = rss_kib_of(pid);
    }
    // Also reached after a timeout, so a program without a window does not run on into the next
    // start.
    end(pid);
  }
  xcb_disconnect(c);
  return out;
}

void run(benchmark::State& state, const std::vector<std::string>& args, const std::vector<std::string>& env) {
  long rss = 0;
  for (auto _ : state) {
    auto s = start_once(args, env);
    if (!s) {
      state.SkipWithError((args[0] + " showed no window within 30 s").c_str());
      return;
    }
    // Manual time hands over only the time to the window; the settling second and the ending of
    // the process stay out.
    state.SetIterationTime(s->seconds);
    // The counter shows the largest of the iterations, not their mean: 102400 KiB gives 100 MiB.
    rss = std::max(rss, s->rss_kib);
  }
  state.counters["rss_mib"] = double(rss) / 1024.0;
}

void BM_Korvane(benchmark::State& state) {
  run(state, {program}, {"KORVANE_DATA_DIR=" + folder().string(), "QT_QPA_PLATFORM=xcb"});
}
void BM_Xterm(benchmark::State& state) {
  run(state, {"xterm", "-e", "/bin/sh"}, {});
}
void BM_Alacritty(benchmark::State& state) {
  run(state, {"alacritty", "-e", "/bin/sh"}, {});
}

}  // namespace

int main(int argc, char** argv) {
  if (auto n = bench::take_option(argc, argv, "--hosts=")) {
    host_count = std::atoi(n->c_str());
    // atoi gives 0 for text without a leading number, so --hosts=abc fails here too.
    must(host_count > 0, "--hosts must be a positive number");
  }
  if (auto p = bench::take_option(argc, argv, "--program=")) program = *p;
  must(std::filesystem::exists(program), "--program must name the built program");
  // Needs the final host_count, so it follows the options.
  build_data_folder();
  start_xvfb();
  for (auto [name, fn] : {std::pair{"BM_Korvane", &BM_Korvane}, std::pair{"BM_Xterm", &BM_Xterm},
                          std::pair{"BM_Alacritty", &BM_Alacritty}})
    benchmark::RegisterBenchmark(name, fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  end(xvfb_pid);
  std::filesystem::remove_all(folder());
  return 0;
}
