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
#include "bench/scratch.h"
#include "hosts/data/store_ops.h"
#include "hosts/database/load.h"
#include "hosts/database/open.h"
#include "hosts/model/host_rules.h"

extern char** environ;

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using bench::must;

int host_count = 10000;
std::string program = "build-release/korvane";
std::string display;
pid_t xvfb_pid = -1;

const std::filesystem::path& folder() {
  return bench::scratch_folder("korvane-startup-bench");
}

void build_data_folder() {
  auto db = hosts::open_hosts_database((folder() / "korvane.db").string());
  must(db.has_value(), "open");
  auto data = hosts::load_hosts_data(std::move(*db));
  must(data.has_value(), "load");
  hosts::HostData& d = *data;
  must(hosts::begin_store_transaction(d), "batch");
  for (int g = 0; g < 200; ++g) hosts::add_group(d, "group " + std::to_string(g), std::nullopt);
  for (int h = 0; h < host_count; ++h) {
    hosts::HostInput in;
    in.name = "host " + std::to_string(h);
    in.address =
        "10." + std::to_string(h / 65536) + "." + std::to_string((h / 256) % 256) + "." + std::to_string(h % 256);
    in.username = "root";
    in.group_id = 1 + h % 200;
    must(hosts::add_host(d, in).has_value(), "host");
  }
  hosts::end_store_transaction(d);
  must(d.events.empty(), "writes");
  // A plain shell: an interactive login shell's start-up files are not what is measured.
  // Nothing leaves the machine: no usage events, no notices feed.
  std::ofstream(folder() / "settings.json")
      << R"({"local_terminal": {"shell": "/bin/sh"}, "update": {"notices_feed": ""}, "analytics": {"enabled": false}})";
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    if (!v.starts_with("DISPLAY=") && !v.starts_with("WAYLAND_DISPLAY=")) env.emplace_back(v);
  }
  env.push_back("DISPLAY=" + display);
  for (const auto& e : extra_env) env.push_back(e);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

void start_xvfb() {
  int fds[2];
  must(::pipe(fds) == 0, "pipe");
  const std::string fd = std::to_string(fds[1]);
  display = ":0";  // replaced by what the server reports
  std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  must(posix_spawnp(&xvfb_pid, "Xvfb", nullptr, nullptr, argv.data(), environ) == 0, "Xvfb");
  ::close(fds[1]);
  char buf[16] = {};
  pollfd p{fds[0], POLLIN, 0};
  must(::poll(&p, 1, 10000) == 1 && ::read(fds[0], buf, sizeof buf - 1) > 0, "Xvfb's display number");
  ::close(fds[0]);
  display = ":" + std::to_string(std::atoi(buf));
}

long rss_kib_of(pid_t pid) {
  return bench::rss_kib_in("/proc/" + std::to_string(pid) + "/status");
}

void end(pid_t pid) {
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(10ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

struct Start {
  double seconds = 0;
  long rss_kib = 0;
};

// Watches the root window for the first top-level window that is mapped.
std::optional<Start> start_once(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) return std::nullopt;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
  // A round trip: the mask is in place before the program starts.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  const auto t0 = Clock::now();
  const pid_t pid = spawn(args, env);
  std::optional<Start> out;
  if (pid > 0) {
    const auto deadline = t0 + 30s;
    while (!out && Clock::now() < deadline) {
      pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
      ::poll(&p, 1, 50);
      while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
          auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
          if (!map->override_redirect && !out) out = Start{std::chrono::duration<double>(Clock::now() - t0).count(), 0};
        }
        free(e);
      }
    }
    if (out) {
      std::this_thread::sleep_for(1s);
      out->rss_kib = rss_kib_of(pid);
    }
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
    state.SetIterationTime(s->seconds);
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
    must(host_count > 0, "--hosts must be a positive number");
  }
  if (auto p = bench::take_option(argc, argv, "--program=")) program = *p;
  must(std::filesystem::exists(program), "--program must name the built program");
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
