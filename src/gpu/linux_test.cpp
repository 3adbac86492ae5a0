#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gpu/linux.h"
#include "gpu/probe_command.h"
#include "i18n/lookup.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace korvane::gpu {
namespace {

// Written from the formats of `nvidia-smi --query-gpu ... --format=csv,noheader,nounits`,
// `--query-compute-apps` and `npu-smi info` (no recording of a real host exists).
constexpr std::string_view kBothTools =
    "@@uptime\n"
    "12345.67\n"
    "@@nvidia\n"
    "0, GPU-5f1c, NVIDIA A100-SXM4-80GB, 00000000:07:00.0, 535.104.05, P0, 87, 40536, 81920, 64, 249.6, 400.00, "
    "[N/A], 0\n"
    "1, GPU-9a2b, NVIDIA A100-SXM4-80GB, 00000000:0F:00.0, 535.104.05, P8, 0, 0.5, 81920, 31, 52.1, 400.00, "
    "[N/A], 2\n"
    "@@status 0\n"
    "@@nvidia-apps\n"
    "GPU-9a2b, 4100, 1024, /usr/bin/python3\n"
    "GPU-5f1c, 4200, 2048, ./train, big\n"
    "GPU-5f1c, 4300, [N/A], tool\n"
    "@@status 0\n"
    "@@npu\n"
    "+------------------------------------------------------------------------------------------------+\n"
    "| npu-smi 23.0.rc2                 Version: 23.0.rc2                                             |\n"
    "+---------------------------+---------------+----------------------------------------------------+\n"
    "| NPU   Name                | Health        | Power(W)    Temp(C)           Hugepages-Usage(page)|\n"
    "| Chip                      | Bus-Id        | AICore(%)   Memory-Usage(MB)  HBM-Usage(MB)        |\n"
    "+===========================+===============+====================================================+\n"
    "| 3     910B3               | OK            | 93.6        40                0    / 0             |\n"
    "| 0                         | 0000:C1:00.0  | 12          0    / 0          3155 / 65536         |\n"
    "| 1                         | 0000:C2:00.0  | 0           1024 / 32768                           |\n"
    "+===========================+===============+====================================================+\n"
    "| NPU     Chip              | Process id    | Process name             | Process memory(MB)      |\n"
    "+===========================+===============+====================================================+\n"
    "| 3       1                 | 5100          | mindspore                | 512                     |\n"
    "| 3       7                 | 5200          | lost                     | 64                      |\n"
    "| No running processes found in NPU 4                                                            |\n"
    "+===========================+===============+====================================================+\n"
    "@@status 0\n"
    "@@ps\n"
    " 4100 alice    /usr/bin/python3  train.py --epochs 3   \n"
    " 4200 root     ./train\n"
    " 5100 bob\n"
    "@@end\n";

class GpuParser : public ::testing::Test {
 protected:
  // The failure texts are looked up in the current locale, so the expected English ones hold only
  // with this set.
  void SetUp() override { i18n::set_current_locale_value(i18n::Locale::En); }
};

// A stand-in nvidia-smi that answers each query with the fields in the order it is asked
// for them, each field its own value: the probe is run in a real shell, and a field list
// the parser reads in another order shows as swapped values.
constexpr char kStandInNvidiaSmi[] = R"SH(#!/bin/sh
case "$1" in
  --query-gpu=*) fields=${1#--query-gpu=} ;;
  --query-compute-apps=*) fields=${1#--query-compute-apps=} ;;
  *) exit 1 ;;
esac
line=
for f in $(printf '%s\n' "$fields" | tr , ' '); do
  case $f in
    index) v=0 ;; uuid|gpu_uuid) v=GPU-5f1c ;; name) v="NVIDIA A100-SXM4-80GB" ;;
    pci.bus_id) v=00000000:07:00.0 ;; driver_version) v=535.104.05 ;; pstate) v=P2 ;;
    utilization.gpu) v=87 ;; memory.used) v=40536 ;; memory.total) v=81920 ;;
    temperature.gpu) v=64 ;; power.draw) v=249.6 ;; power.limit) v=400.00 ;; fan.speed) v=35 ;;
    ecc.errors.uncorrected.volatile.total) v=2 ;;
    pid) v=$STAND_IN_PID ;; used_memory) v=1024 ;; process_name) v=train ;;
    *) v=unknown-$f ;;
  esac
  line="${line:+$line, }$v"
done
printf '%s\n' "$line"
)SH";

TEST_F(GpuParser, TheProbeRunsInAShellAndReadsTheFieldsItAskedFor) {
  testsupport::TempDir dir("korvane-gpu-stand-in");
  const auto tool = dir.write("nvidia-smi", kStandInNvidiaSmi);
  // The shell can start the script only with the execute permission.
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  // A process that surely runs, so that the probe's own ps finds its owner.
  const std::string pid = std::to_string(::getpid());
  const auto run = testsupport::run({"/bin/sh", "-c", gpu_probe_command()}, std::chrono::seconds(30),
                                    {"PATH=" + dir.path().string() + ":/usr/bin:/bin", "STAND_IN_PID=" + pid});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const auto snapshot = parse_gpu_probe(run.output);
  ASSERT_TRUE(snapshot) << run.output;
  EXPECT_TRUE(snapshot->failures.empty()) << run.output;
  ASSERT_EQ(snapshot->devices.size(), 1u) << run.output;
  const auto& gpu = snapshot->devices[0];
  EXPECT_EQ(gpu.label, "GPU 0");
  EXPECT_EQ(gpu.id, "GPU-5f1c");
  EXPECT_EQ(gpu.name, "NVIDIA A100-SXM4-80GB");
  EXPECT_EQ(gpu.bus_id, "00000000:07:00.0");
  EXPECT_EQ(gpu.pstate, "P2");
  EXPECT_EQ(gpu.utilization, 87.0F);
  // The script answers in MiB; the shift by 20 turns that into the bytes of the snapshot.
  EXPECT_EQ(gpu.memory_used, 40536ull << 20);
  EXPECT_EQ(gpu.memory_total, 81920ull << 20);
  EXPECT_EQ(gpu.temperature, 64.0F);
  EXPECT_EQ(gpu.power_draw, 249.6F);
  EXPECT_EQ(gpu.power_limit, 400.0F);
  EXPECT_EQ(gpu.fan_speed, 35.0F);
  EXPECT_EQ(gpu.health, DeviceHealth(health::UncorrectableEcc{2}));
  EXPECT_EQ(snapshot->versions, std::vector<std::string>{"535.104.05"});

  ASSERT_EQ(snapshot->processes.size(), 1u) << run.output;
  const auto& process = snapshot->processes[0];
  EXPECT_EQ(process.pid, static_cast<std::uint32_t>(::getpid()));
  // Both queries answer with the same UUID, and that is how the process finds the device at index
  // 0.
  EXPECT_EQ(process.device, 0u);
  EXPECT_EQ(process.used_memory, 1024ull << 20);
  EXPECT_EQ(process.name, "train");
  // The owner expected from ps is the user running this test, since the pid is the test's own.
  const passwd* me = ::getpwuid(::getuid());
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(process.user, me->pw_name);
  // Only its presence is checked, because the command line depends on how the test was started.
  EXPECT_TRUE(process.command.has_value()) << run.output;
}

// The sample lists apps out of order and names a chip that does not exist, so the joins and the
// sorting are both exercised.
TEST_F(GpuParser, AHostWithBothToolsGivesGpusThenNpuChipsWithTheirProcesses) {
  const auto snapshot = parse_gpu_probe(kBothTools);
  ASSERT_TRUE(snapshot);
  // Two GPU rows, then the two chips of the one NPU card; the card itself is no device.
  ASSERT_EQ(snapshot->devices.size(), 4u);
  const auto& gpu0 = snapshot->devices[0];
  EXPECT_EQ(gpu0.label, "GPU 0");
  EXPECT_EQ(gpu0.id, "GPU-5f1c");
  EXPECT_EQ(gpu0.name, "NVIDIA A100-SXM4-80GB");
  EXPECT_EQ(gpu0.bus_id, "00000000:07:00.0");
  EXPECT_EQ(gpu0.pstate, "P0");
  // 40536 MiB times 1048576.
  EXPECT_EQ(gpu0.memory_used, 42'505'076'736u);
  EXPECT_EQ(gpu0.memory_total, 81920ull << 20);
  // The sample has "[N/A]" here, which must not turn into 0.
  EXPECT_EQ(gpu0.fan_speed, std::nullopt);
  EXPECT_EQ(gpu0.health, DeviceHealth(health::Ok{}));
  // Half a MiB, so the fraction must survive until after the multiplication.
  EXPECT_EQ(snapshot->devices[1].memory_used, 524'288u);
  EXPECT_EQ(snapshot->devices[1].health, DeviceHealth(health::UncorrectableEcc{2}));

  const auto& chip0 = snapshot->devices[2];
  // The card has two chips, so the chip number is part of the label.
  EXPECT_EQ(chip0.label, "NPU 3.0");
  EXPECT_EQ(chip0.id, "0000:C1:00.0");
  EXPECT_EQ(chip0.name, "910B3");
  EXPECT_EQ(chip0.kind, DeviceKind::Npu);
  // Power and temperature stand in the card's row, while the utilization comes from the chip's
  // own.
  EXPECT_EQ(chip0.power_draw, 93.6F);
  EXPECT_EQ(chip0.temperature, 40.0F);
  EXPECT_EQ(chip0.utilization, 12.0F);
  EXPECT_EQ(chip0.memory_used, 3155ull << 20);  // the second pair wins
  EXPECT_EQ(chip0.memory_total, 65536ull << 20);
  EXPECT_EQ(snapshot->devices[3].label, "NPU 3.1");
  // This chip's row has one pair only, so the first pair is used.
  EXPECT_EQ(snapshot->devices[3].memory_used, 1024ull << 20);
  EXPECT_EQ(snapshot->devices[3].memory_total, 32768ull << 20);

  // One entry per tool, in the order the tools are read; the second GPU row does not repeat the
  // driver version.
  EXPECT_EQ(snapshot->versions, (std::vector<std::string>{"535.104.05", "23.0.rc2"}));
  // The note "No running processes found in NPU 4" stands inside the table's bars and is skipped
  // as a row without a number, not reported.
  EXPECT_TRUE(snapshot->failures.empty());
  EXPECT_FALSE(snapshot->timed_out);
  EXPECT_EQ(snapshot->uptime, std::chrono::nanoseconds(12'345'670'000'000));

  // By device, then memory (missing last), then pid; an unknown chip has no device.
  std::vector<std::uint32_t> pids;
  for (const auto& p : snapshot->processes) pids.push_back(p.pid);
  // 4200 uses 2048 MiB on device 0 and 4300 an unknown amount there; 4100 is on device 1, 5100 on
  // device 3, and 5200 names chip 7, which is not listed.
  EXPECT_EQ(pids, (std::vector<std::uint32_t>{4200, 4300, 4100, 5100, 5200}));
  const auto& train = snapshot->processes[0];
  EXPECT_EQ(train.name, "./train, big");
  EXPECT_EQ(train.device, 0u);
  EXPECT_EQ(train.user, "root");
  // The two spaces inside the command stay; only the padding at its ends goes.
  EXPECT_EQ(snapshot->processes[2].command, "/usr/bin/python3  train.py --epochs 3");
  // NPU 3, chip 1 is the fourth device, behind two GPUs and chip 0.
  EXPECT_EQ(snapshot->processes[3].device, 3u);
  EXPECT_EQ(snapshot->processes[3].user, std::nullopt);  // its ps line had no command
  EXPECT_EQ(snapshot->processes[4].device, std::nullopt);
}

// Covers which lines and statuses become messages. None of the inputs holds a valid device row, so
// every case that gives a snapshot expects an empty device list.
TEST_F(GpuParser, SectionsAndStatusesGiveTheFailureTexts) {
  struct Case {
    std::string_view output;
    // Whether the parser returns a snapshot at all; without a tool's section it does not.
    bool snapshot;
    std::vector<std::string> failures;
    bool timed_out = false;
  };
  // The cases differ by tool for status 0: a stray line is dropped for nvidia-smi but shown for
  // npu-smi, which found no device. A time-out replaces the tool's own lines, so "anything" does
  // not appear. The header "@@ nvidia " shows that section names are trimmed.
  const Case cases[] = {
      {"@@uptime\n1.0\n@@end\n", false, {}},
      {"@@nvidia\n@@status 0\n", true, {}},
      {"@@nvidia\n  NVIDIA-SMI has failed because it couldn't communicate with the driver.  \n@@status 9\n",
       true,
       {"NVIDIA-SMI has failed because it couldn't communicate with the driver."}},
      {"@@nvidia\n\n   \n@@status 9\n", true, {"nvidia-smi exited with status 9."}},
      {"@@npu\nanything\n@@status 137\n", true, {"npu-smi didn’t answer within 3 s and was stopped."}, true},
      {"@@nvidia\n@@status 124\n@@npu\n@@status 0\n",
       true,
       {"nvidia-smi didn’t answer within 3 s and was stopped."},
       true},
      {"@@npu\n  dcmi module initialize failed. ret is -8005  \n@@status 0\n",
       true,
       {"dcmi module initialize failed. ret is -8005"}},
      {"@@npu\ndcmi module initialize failed.\n@@status 2\n", true, {"dcmi module initialize failed."}},
      // A tool that exits with 0 says nothing of stray lines.
      {"@@nvidia\nnot a row\n@@status 0\n", true, {}},
      // The later status line does not read: no status, nothing reported.
      {"@@nvidia\nbroken\n@@status 0\n@@status 3x\n", true, {}},
      // A section without status line reports nothing.
      {"@@nvidia\nbroken\n", true, {}},
      {"@@ nvidia \nbroken\n@@status 4\n", true, {"broken"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const auto snapshot = parse_gpu_probe(c.output);
    // Has to stop the test on a mismatch, since the lines below dereference the snapshot.
    ASSERT_EQ(snapshot.has_value(), c.snapshot);
    if (!snapshot) continue;
    EXPECT_TRUE(snapshot->devices.empty());
    EXPECT_EQ(snapshot->failures, c.failures);
    EXPECT_EQ(snapshot->timed_out, c.timed_out);
  }
}

// The table checks which rows count as devices and which id they get; the longer input after it
// checks values that do not read.
TEST_F(GpuParser, NvidiaRowsReadTheirFieldsOrAreLeftOver) {
  struct Case {
    std::string_view row;
    bool device;
    std::string id;
  };
  // The first three rows lack a UUID and fall back to the bus id, or to the label where that is
  // unavailable too. The last four are refused: an empty, a negative and a non-numeric index, and
  // a row with 13 fields.
  const Case cases[] = {
      {"0, [N/A], Tesla T4, [Not Supported], , P0, 1, 2, 3, 4, 5, 6, 7, 0", true, "GPU 0"},
      {"2, [N/A], Tesla T4, 00000000:3B:00.0, , P0, 1, 2, 3, 4, 5, 6, 7, 0", true, "00000000:3B:00.0"},
      {"+2, N/A, Tesla T4, 00000000:3B:00.0, , P0, 1, 2, 3, 4, 5, 6, 7, 0", true, "00000000:3B:00.0"},
      {", GPU-1, T4, b, d, P0, 1, 2, 3, 4, 5, 6, 7, 0", false, ""},
      {"-1, GPU-1, T4, b, d, P0, 1, 2, 3, 4, 5, 6, 7, 0", false, ""},
      {"x, GPU-1, T4, b, d, P0, 1, 2, 3, 4, 5, 6, 7, 0", false, ""},
      {"0, GPU-1, T4, b, d, P0, 1, 2, 3, 4, 5, 6, 7", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    // The status is not 0 on purpose: only then are left-over lines reported, which is how a
    // refused row is seen below.
    const auto snapshot = parse_gpu_probe("@@nvidia\n" + std::string(c.row) + "\n@@status 1\n");
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->devices.size(), c.device ? 1u : 0u);
    if (c.device) {
      EXPECT_EQ(snapshot->devices[0].id, c.id);
      // The driver field is blank in the accepted rows, and a blank adds no version.
      EXPECT_TRUE(snapshot->versions.empty());
    } else {
      EXPECT_EQ(snapshot->failures, (std::vector<std::string>{std::string(c.row)}));
    }
  }
  // The first row holds one odd value per field, and the two after it have good values but
  // different driver versions. No status line is needed for devices to be read.
  const auto odd = parse_gpu_probe(
      "@@nvidia\n0, u0, T4, b, , P0, [N/A], -3, [N/A], nan, inf, 1e3, -0, [N/A]\n"
      "1, u1, T4, b, 550.1, P0, 1, 2, 3, 4, 5, 6, 7, 0\n2, u2, T4, b, 560.9, P0, 1, 2, 3, 4, 5, 6, 7, 0\n");
  ASSERT_TRUE(odd);
  const auto& d = odd->devices[0];
  EXPECT_EQ(d.utilization, std::nullopt);
  // The input is -3; a negative amount counts as unknown, not as 0.
  EXPECT_EQ(d.memory_used, std::nullopt);
  // "nan" here and "inf" in the next field do parse as floats, but are refused as not finite.
  EXPECT_EQ(d.temperature, std::nullopt);
  EXPECT_EQ(d.power_draw, std::nullopt);
  // Exponents are read, so "1e3" is a valid 1000.
  EXPECT_EQ(d.power_limit, 1000.0F);
  EXPECT_EQ(d.fan_speed, 0.0F);
  EXPECT_EQ(d.health, DeviceHealth(health::Unknown{}));
  // The blank version of the first row is passed over, the second row supplies 550.1 and the third
  // comes too late.
  EXPECT_EQ(odd->versions, (std::vector<std::string>{"550.1"}));
}

// Each case is a small table without borders or headings, which the parser does not need.
TEST_F(GpuParser, NpuRowsNameTheirChipsAndHealth) {
  struct Case {
    std::string_view rows;
    std::vector<std::string> labels;
    // In MiB, as in the rows; empty when no pair has a usable total.
    std::optional<std::uint64_t> total_mib;
    DeviceHealth health;
  };
  // In the first case both pairs have a total of 0, so the memory is unknown. In the fourth the
  // chip row stands above its card and is dropped, leaving no device. In the last the chip goes to
  // card 2, the nearest one above, and card 1 gives nothing.
  const Case cases[] = {
      {"| 0 910B | ok | 80 41 |\n| 0 | 0000:01:00.0 | 5 0 / 0 0 / 0 |\n", {"NPU 0"}, std::nullopt, health::Ok{}},
      {"| 0 310P3 | Warning | 80 41 |\n| 0 | 0000:b0:00.0 | 5 10/20 |\n", {"NPU 0"}, 20, health::Status{"Warning"}},
      {"| 0 | | 80 41 |\n| 0 | 0000:b0:00.0 | 5 |\n", {"NPU 0"}, std::nullopt, health::Status{""}},
      {"| 0 | 0000:b0:00.0 | 5 1/2 |\n| 1 x | OK | 8 9 |\n", {}, std::nullopt, health::Ok{}},
      {"| 1 x | OK | 8 9 |\n| 2 y | OK | 8 9 |\n| 0 | 0000:b0:00.0 | 5 |\n", {"NPU 2"}, std::nullopt, health::Ok{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    const auto snapshot = parse_gpu_probe("@@npu\n" + std::string(c.rows) + "@@status 0\n");
    ASSERT_TRUE(snapshot);
    std::vector<std::string> labels;
    for (const auto& d : snapshot->devices) labels.push_back(d.label);
    EXPECT_EQ(labels, c.labels);
    // A case without labels has no device to look at, so its health value is not compared.
    if (labels.empty()) continue;
    const auto& d = snapshot->devices[0];
    EXPECT_EQ(d.memory_total, c.total_mib ? std::optional(*c.total_mib << 20) : std::nullopt);
    // Used and total are known together or not at all.
    EXPECT_EQ(d.memory_used.has_value(), d.memory_total.has_value());
    EXPECT_EQ(d.health, c.health);
  }
}

// The value must be a finite, non-negative number that fills the line apart from outer spaces.
// "1e30" is finite but far more seconds than a 64-bit count of nanoseconds holds.
TEST_F(GpuParser, UptimeReadsOnlyAFiniteCount) {
  const std::pair<std::string_view, std::optional<std::chrono::nanoseconds>> cases[] = {
      {"12345.67", std::chrono::nanoseconds(12'345'670'000'000)},
      {"  7 ", std::chrono::seconds(7)},
      {"soon", std::nullopt},
      {"-1", std::nullopt},
      {"inf", std::nullopt},
      {"1e30", std::nullopt},
  };
  for (const auto& [line, uptime] : cases) {
    SCOPED_TRACE(line);
    // The empty nvidia section is there because uptime alone would give no snapshot.
    const auto snapshot = parse_gpu_probe("@@uptime\n" + std::string(line) + "\n@@nvidia\n@@status 0\n");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->uptime, uptime);
  }
}

}  // namespace
}  // namespace korvane::gpu
