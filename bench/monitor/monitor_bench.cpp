// The monitor on a host with 3,000 mounts: a loopback sshd whose `df` (a script first on
// the PATH of its sessions) answers 3,000 disks, read by the panel over a terminal's
// connection. Each reading with disks is taken by following the terminal under a new tab,
// whose first probe asks for them; the UI thread runs a pass at a time meanwhile, and the
// longest pass, which a user would feel as a stall, is kept. The probe's parse of such an
// answer, which runs on the executor, is timed apart. Each figure is the median of five.
#include "terminal/qt/terminal_view.h"

#include <QApplication>
#include <QPixmap>
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "app/assets/asset_source.h"
#include "bench/event_pump.h"
#include "bench/scratch.h"
#include "i18n/i18n.h"
#include "monitor/monitor_panel.h"
#include "monitor/probe.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/worker.h"
#include "terminal/remote_exec.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "tool_panel/terminal_port.h"
#include "terminal/testing/session_threads.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using bench::ms_since;
using bench::pump_until;

constexpr int kMounts = 3000, kRuns = 5;
constexpr int kPanelWidth = 360, kPanelHeight = 700;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// df -kP's form: a header, then one line a mount, as a container host lists its volumes.
std::string df_lines() {
  std::string out = "Filesystem 1024-blocks Used Available Capacity Mounted on\n";
  for (int i = 0; i < kMounts; ++i) {
    char line[160];
    std::snprintf(line, sizeof line, "/dev/nvme0n1p%d %d %d %d 50%% /var/lib/kubelet/pods/%08d/volumes/data\n", i % 9,
                  1000000 + i, 500000 + i, 500000, i);
    out += line;
  }
  return out;
}

// A folder with `df` that prints the lines, for the sessions' PATH.
std::filesystem::path df_shim(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "mounts.txt") << df_lines();
  const auto script = folder / "df";
  std::ofstream(script) << "#!/bin/sh\nexec cat " << (folder / "mounts.txt").string() << "\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  korvane::app::assets::install_assets();
  i18n::set_locale("en");

  const auto scratch = bench::scratch_folder("korvane-monitor-bench");
  const std::string answer = "@@stat\ncpu 1 0 0 1\ncpu0 1 0 0 1\n@@df\n" + df_lines();
  std::vector<double> parses;
  for (int i = 0; i < kRuns; ++i) {
    const auto t0 = Clock::now();
    const auto parsed = monitor::parse_monitor_probe(answer);
    parses.push_back(ms_since(t0));
    const auto* sample = std::get_if<monitor::MonitorSample>(&parsed);
    bench::must(sample && sample->disks && sample->disks->size() == std::size_t(kMounts), "the answer parses");
  }
  std::printf("%-40s %9.2f ms  %d mounts (on the executor)\n", "parse a probe's answer", median(parses), kMounts);

  testsupport::SshdOptions options;
  options.extra_config.push_back("SetEnv PATH=" + df_shim(scratch / "bin").string() + ":/usr/bin:/bin");
  testsupport::SshdServer server(std::move(options));
  ssh::testing::PeerWorld world;
  world.trust(server);
  terminal::TerminalView view(std::make_shared<ssh_terminal::SshTransportFactory>(
                                  world.request, ssh::testing::plan_for(server, ssh::AuthKind::Key)),
                              terminal::TerminalViewOptions{}, nullptr);
  bench::Passes passes;
  bench::must(pump_until([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }, passes),
              "terminal running");

  monitor::MonitorPanel panel;
  panel.resize(kPanelWidth, kPanelHeight);
  panel.show();
  const auto port = tool_panel::terminal_port(view);
  std::vector<double> readings, stalls, working;
  for (int i = 0; i < kRuns + 1; ++i) {
    passes = {};
    const auto t0 = Clock::now();
    panel.follow(
        {tool_panel::PanelTarget{port, {app::TabKind::RemoteTerminal, std::uint64_t(i + 1)}}, true, std::nullopt});
    bench::must(pump_until(
                    [&] {
                      const auto* state = panel.current_state();
                      return state && state->disks && state->reading;
                    },
                    passes, 2min),
                "a reading with the disks");
    QPixmap frame(panel.size());
    static_cast<QWidget&>(panel).render(&frame);
    if (i == 0) continue;  // the first also pays for the fonts and the heap
    readings.push_back(ms_since(t0));
    stalls.push_back(passes.worst_ms);
    working.push_back(passes.worst_cpu_ms);
  }
  const double stall = median(stalls);
  std::printf("%-40s %9.1f ms  %zu disks read\n", "a reading with the disks, to the frame", median(readings),
              panel.current_state()->disks->size());
  std::printf("%-40s %9.1f ms  (%.1f ms of it working; goal 16 ms: %s)\n", "  its longest UI pass", stall,
              median(working), stall <= 16 ? "met" : "NOT met");

  view.engine().begin_closing();
  korvane::terminal::testing::wait_session_threads(view.engine(), 10s);
  std::filesystem::remove_all(scratch);
  return 0;
}
