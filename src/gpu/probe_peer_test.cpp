// The GPU probe through our SSH transport on a loopback sshd whose PATH holds stand-in
// nvidia-smi and npu-smi programs: they answer with fixtures chosen by their arguments
// (written from the tools' output formats; no recording of a real host exists), log how
// they were called, and name the PIDs of real sleeps so that the host's ps fills owners.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <pwd.h>

#include "base/read_rest.h"
#include "gpu/linux.h"
#include "gpu/probe_command.h"
#include "gpu/reading.h"
#include "gpu/testing/apply_result.h"
#include "i18n/lookup.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/worker.h"
#include "terminal/engine.h"
#include "terminal/remote_exec.h"
#include "terminal/testing/test_transport.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "terminal/testing/session_threads.h"

namespace korvane::gpu {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Each call logs "<tool> <args>", then may sleep, print <case>.out and exit with <case>.status.
constexpr std::string_view kShim = R"(#!/bin/sh
d=${0%/*}
t=${0##*/}
echo "$t $*" >> "$d/calls.log"
case "$t $*" in
  *--query-gpu=*) c=gpu;;
  *--query-compute-apps=*) c=apps;;
  "npu-smi info") c=npu;;
  *) c=other;;
esac
if test -f "$d/$c.sleep"; then read -r s < "$d/$c.sleep"; sleep "$s"; fi
if test -f "$d/$c.out"; then cat "$d/$c.out"; fi
s=0
if test -f "$d/$c.status"; then read -r s < "$d/$c.status"; fi
exit "$s"
)";

// A loopback SSH host and a terminal engine connected to it. The constructor writes the shims and
// settles PATH before the server starts; fixtures may follow later, because a shim looks for its
// files at each call.
struct ShimHost {
  // `tools`: which stand-ins exist; `with_timeout`: whether the host has coreutils' timeout.
  ShimHost(std::vector<std::string> tools, bool with_timeout) : dir("korvane-gpu") {
    // The tests compare failure texts in English, so the locale must not depend on the machine
    // running them.
    i18n::set_current_locale_value(i18n::Locale::En);
    shims = dir.path() / "shims";
    fs::create_directories(shims);
    for (const auto& tool : tools) {
      const auto path = shims / tool;
      std::ofstream(path) << kShim;
      fs::permissions(path, fs::perms::owner_all);
    }
    // The shim directory comes first in PATH, so its programs win over installed ones of the same
    // name. The shims also find their fixtures and calls.log there, through the directory part of
    // $0.
    std::string path = shims.string();
    if (with_timeout) {
      path += ":/usr/bin:/bin";
    } else {
      // Only what the probe and the stand-ins run, and no timeout.
      const auto links = dir.path() / "links";
      fs::create_directories(links);
      // These are the external programs that the probe and the shims call; echo, test, read and
      // printf are expected from sh itself. A new external program in the script needs a link
      // here, or the run without timeout won't find it.
      for (const char* program : {"sh", "cat", "cut", "ps", "sleep"})
        fs::create_symlink(*testsupport::find_program(program), links / program);
      path += ":" + links.string();
    }
    testsupport::SshdOptions options;
    // The remote shell gets its PATH from the sshd configuration, so it has to be complete before
    // the server is created.
    options.extra_config.push_back("SetEnv PATH=" + path);
    server.emplace(std::move(options));
    world.trust(*server);
    engine = std::make_unique<terminal::TerminalEngine>(std::make_shared<ssh_terminal::SshTransportFactory>(
        world.request, ssh::testing::plan_for(*server, ssh::AuthKind::Key)));
  }
  // This body runs before any member is destroyed, so the server and the directory still exist
  // while the session threads finish.
  ~ShimHost() {
    engine->begin_closing();
    EXPECT_TRUE(terminal::testing::wait_session_threads(*engine, 10s));
  }
  // The name is the case plus a suffix: gpu, apps or npu with .out, .status or .sleep. A missing
  // .status means exit code 0, and a missing .out means no output.
  void fixture(const std::string& name, const std::string& text) { std::ofstream(shims / name) << text; }
  std::string calls() {
    std::ifstream in(shims / "calls.log");
    return base::read_rest(in);
  }
  // One reading as the panel files it.
  std::optional<std::chrono::milliseconds> read(TerminalGpus& record) {
    // A command can be sent only over a session that is up, so the engine is pumped until it is
    // running. On later calls the state already holds.
    EXPECT_TRUE(terminal::testing::pump_until(
        *engine, [&] { return engine->lifecycle().state == terminal::LifecycleState::Running; }, 60s));
    auto rx = terminal::request_remote_exec(*engine, gpu_probe_command());
    // A request that could not be made is filed like one that got no answer, so the record takes
    // the same path as in a lost connection.
    if (!rx) return apply_gpu_result(record, terminal::exec_outcome::NoAnswer{});
    std::optional<terminal::ExecOutcome> got;
    // The poll result is kept in got from inside the condition, so the outcome is not lost when
    // the wait ends. The 60 s must outlast both the script's own 3 s limit and the limit on a
    // remote command, which two tests below wait for.
    terminal::testing::pump_until(
        *engine, [&] { return (got = terminal::testing::poll_exec_output(*rx)).has_value(); }, 60s);
    EXPECT_TRUE(got);
    return apply_gpu_result(record, got ? *got : terminal::ExecOutcome(terminal::exec_outcome::NoAnswer{}));
  }

  // Members are destroyed in reverse order: the engine goes first, then the server, and the
  // directory with the shims last. Keep this order when adding members.
  testsupport::TempDir dir;
  fs::path shims;
  // Optional because the server can be constructed only after PATH has been put together in the
  // constructor body.
  std::optional<testsupport::SshdServer> server;
  ssh::testing::PeerWorld world;
  std::unique_ptr<terminal::TerminalEngine> engine;
};

// The sleeps run under the effective user of the test, so this is the owner ps should report for
// them.
std::string user_name() {
  const passwd* entry = ::getpwuid(::geteuid());
  return entry ? entry->pw_name : "";
}

// Values follow the order of kGpuQueryFields. The second row gives no ECC count, which the first
// test expects to become an unknown health.
constexpr std::string_view kGpuRows =
    "0, GPU-aa11, NVIDIA L4, 00000000:01:00.0, 550.54.15, P0, 37, 1500, 23034, 51, 35.20, 72.00, [N/A], 0\n"
    "1, GPU-bb22, NVIDIA L4, 00000000:02:00.0, 550.54.15, P8, 0, 0, 23034, 33, 16.10, 72.00, [N/A], "
    "[Not Supported]\n";

// One chip with one process, whose PID stands in the third field between bars, where the probe's
// cut looks. The words other rows have in that field, such as OK or 0000:C1:00.0, fail the numeric
// test and never reach ps.
std::string npu_table(pid_t pid) {
  return "+--------------------------------------------------------------------------------------+\n"
         "| npu-smi 23.0.6                   Version: 23.0.6                                     |\n"
         "+---------------------------+---------------+------------------------------------------+\n"
         "| NPU   Name                | Health        | Power(W)    Temp(C)    Hugepages-Usage   |\n"
         "| Chip                      | Bus-Id        | AICore(%)   Memory-Usage(MB)  HBM(MB)    |\n"
         "+===========================+===============+==========================================+\n"
         "| 0     910B4               | OK            | 88.5        42         0    / 0          |\n"
         "| 0                         | 0000:C1:00.0  | 3           0    / 0   2900 / 32768      |\n"
         "+===========================+===============+==========================================+\n"
         "| NPU     Chip              | Process id    | Process name   | Process memory(MB)      |\n"
         "+===========================+===============+==========================================+\n"
         "| 0       0                 | " +
         std::to_string(pid) +
         "       | sleep          | 700                     |\n"
         "+===========================+===============+==========================================+\n";
}

TEST(GpuProbePeer, BothToolsAndPsGiveDevicesAndOwnedProcesses) {
  // Real processes are needed because ps must find them. The different arguments, 600 and 601, let
  // the checks tell which command line went to which row.
  testsupport::ChildProcess cuda({"sleep", "600"});
  testsupport::ChildProcess npu_job({"sleep", "601"});
  ShimHost host({"nvidia-smi", "npu-smi"}, true);
  host.fixture("gpu.out", std::string(kGpuRows));
  // The row for the second GPU comes first, yet the checks expect the processes in device order.
  // PID 0 must stay in the list although the script does not hand it to ps.
  host.fixture("apps.out", "GPU-bb22, " + std::to_string(cuda.pid()) + ", 1200, sleep\nGPU-aa11, 0, 5, idle\n");
  host.fixture("npu.out", npu_table(npu_job.pid()));
  TerminalGpus record;
  EXPECT_EQ(host.read(record), 2s);
  ASSERT_TRUE(record.snapshot) << host.server->log();
  EXPECT_FALSE(record.status);
  const auto& s = *record.snapshot;
  ASSERT_EQ(s.devices.size(), 3u);
  EXPECT_EQ(s.devices[2].label, "NPU 0");
  EXPECT_EQ(s.devices[1].health, DeviceHealth(health::Unknown{}));
  EXPECT_EQ(s.versions, (std::vector<std::string>{"550.54.15", "23.0.6"}));
  EXPECT_TRUE(s.uptime);
  ASSERT_EQ(s.processes.size(), 3u);
  EXPECT_EQ(s.processes[0].pid, 0u);  // device 0; pid 0 is no process ps knows
  EXPECT_EQ(s.processes[0].user, std::nullopt);
  EXPECT_EQ(s.processes[1].pid, std::uint32_t(cuda.pid()));
  EXPECT_EQ(s.processes[1].user, user_name());
  EXPECT_EQ(s.processes[1].command, "sleep 600");
  EXPECT_EQ(s.processes[2].pid, std::uint32_t(npu_job.pid()));
  // Index 2 is the NPU, which follows the two GPUs in the shared device list.
  EXPECT_EQ(s.processes[2].device, 2u);
  EXPECT_EQ(s.processes[2].command, "sleep 601");
  EXPECT_TRUE(s.failures.empty());
}

TEST(GpuProbePeer, AFailingGpuQuerySkipsTheAppsAndStillAsksNpuSmi) {
  ShimHost host({"nvidia-smi", "npu-smi"}, true);
  host.fixture("gpu.out", "Failed to initialize NVML: Driver/library version mismatch\n");
  // Any exit code other than 0 makes the script skip the process query.
  host.fixture("gpu.status", "18\n");
  // The owner is not checked here, so PID 1 serves and no child process has to be started.
  host.fixture("npu.out", npu_table(1));
  TerminalGpus record;
  // A failure of one tool still yields a snapshot, so the reading goes on at the usual period and
  // the error is only listed in it.
  EXPECT_EQ(host.read(record), 2s);
  ASSERT_TRUE(record.snapshot);
  EXPECT_EQ(record.snapshot->failures,
            (std::vector<std::string>{"Failed to initialize NVML: Driver/library version mismatch"}));
  EXPECT_EQ(record.snapshot->devices.size(), 1u);
  const auto calls = host.calls();
  // The log proves the query was not sent at all; an empty process list would not show that.
  EXPECT_EQ(calls.find("--query-compute-apps"), std::string::npos) << calls;
  EXPECT_NE(calls.find("npu-smi info"), std::string::npos) << calls;
}

TEST(GpuProbePeer, AHungToolIsKilledAfterThreeSecondsAndTheReadingPauses) {
  ShimHost host({"nvidia-smi"}, true);
  // The shim sleeps before it prints. With 5 s against a limit of 3 s it is killed before it gets
  // to gpu.out.
  host.fixture("gpu.sleep", "5\n");
  host.fixture("gpu.out", std::string(kGpuRows));
  TerminalGpus record;
  EXPECT_EQ(host.read(record), std::nullopt);
  // The time-out is reported inside a snapshot and not as a status, unlike in the next test, where
  // the whole command fails.
  ASSERT_TRUE(record.snapshot);
  EXPECT_TRUE(record.paused);
  EXPECT_TRUE(record.snapshot->timed_out);
  EXPECT_EQ(record.snapshot->failures,
            (std::vector<std::string>{"nvidia-smi didn\u2019t answer within 3 s and was stopped."}));
}

TEST(GpuProbePeer, WithoutTimeoutAHungToolRunsIntoTheConnectionsLimit) {
  ShimHost host({"nvidia-smi"}, false);
  // Without timeout $t is empty and nothing in the script stops the tool, so 30 s has to be longer
  // than the limit on the remote command.
  host.fixture("gpu.sleep", "30\n");
  TerminalGpus record;
  EXPECT_EQ(host.read(record), std::nullopt);
  // The fallback NoTools makes an unset status fail this check instead of throwing.
  EXPECT_TRUE(std::holds_alternative<gpu_status::Failed>(record.status.value_or(gpu_status::NoTools{})));
  EXPECT_TRUE(record.paused);
}

TEST(GpuProbePeer, AHostWithNeitherToolHasNoTools) {
  ShimHost host({}, true);
  TerminalGpus record;
  // No wait is returned, so the reading stops, but as a missing tool and not as a failure.
  EXPECT_EQ(host.read(record), std::nullopt);
  EXPECT_EQ(record.status, GpuStatus(gpu_status::NoTools{}));
  EXPECT_FALSE(record.snapshot);
}

}  // namespace
}  // namespace korvane::gpu
