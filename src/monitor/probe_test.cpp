/*
 * Checks the probe from end to end without a host: the command's text, the parsing of one full and
 * several partial answers, the figures derived from two samples and the wording of rates. Parser
 * tests feed text in, while the load tests build their samples directly and choose the time
 * between them, so that edges such as exactly 10 s can be met.
 */
#include "monitor/probe.h"

#include <gtest/gtest.h>

namespace korvane::monitor {
namespace {

// Unsupported, and no system name.
const std::optional<std::optional<std::string>> kNoName{std::in_place};

using namespace std::chrono_literals;

// A real answer (trimmed to two cores and the lines the filters meet).
constexpr const char* kProbe =
    "@@host\nvm\n@@arch\nx86_64\n@@os\nDebian GNU/Linux 12 (bookworm)\n@@cpu\nmodel name\t: AMD EPYC\n"
    "@@uptime\n11694.64 29948.39\n"
    "@@stat\n"
    "cpu  12269273 60514 2017459 2994839 62738 0 17460 117934 0 0\n"
    "cpu0 800004 5083 150402 198467 4594 0 2969 7828 0 0\n"
    "cpu1 812798 3966 139777 199630 3928 0 1422 7833 0 0\n"
    "@@memory\n"
    "MemTotal:       24678068 kB\nMemFree:         3803092 kB\nMemAvailable:   18080336 kB\n"
    "Buffers:           89588 kB\nCached:         14064420 kB\nSwapTotal:             0 kB\nSwapFree:              0 kB\n"
    "@@net\n"
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier "
    "compressed\n"
    "    lo: 15514117156 3846566    0    0    0     0          0         0 15514117156 3846566    0    0    0     0       "
    "0          0\n"
    "  ifb0:       0       0    0    0    0     0          0         0        0       0    0    0    0     0       0   "
    "       0\n"
    "  eth0: 150454159    4657    0    0    0     0          0         0   245683    3058    0    0    0     0       0 "
    "         0\n"
    "@@route\n"
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "wlan0\t00000000\t010200C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
    "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
    "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
    "@@df\n"
    "Filesystem              1024-blocks     Used Available Capacity Mounted on\n"
    "devtmpfs                   12330296        0  12330296       0% /dev\n"
    "tmpfs                      24678068        0  24678068       0% /dev/shm\n"
    "/dev/vda                  264212084 55504516  44832672      56% /\n"
    "/dev/vdb                  100 50 50 50% /mnt/my disk\n"
    "/dev/vdc                  100 10 90 10% /mnt/my disk\n"
    "/dev/loop0                100 100 0 100% /snap/core\n"
    "/dev/vdd                  0 0 0 0% /empty\n";

TEST(MonitorProbe, TheCommandHoldsThePartsAskedFor) {
  // The lengths pin the whole script, so an edit that changes its length must change them too. The
  // system part is 218 characters and the disk part 54.
  EXPECT_EQ(monitor_probe({true, true}).size(), 874u);
  EXPECT_EQ(monitor_probe({false, false}).size(), 874u - 218 - 54);
  EXPECT_EQ(monitor_probe({false, true}).find("@@host"), std::string::npos);
  // The trailing "else" shows that the disks are read last within the supported branch.
  EXPECT_NE(monitor_probe({false, true}).find("echo @@df; df -kPl 2>/dev/null || df -kP 2>/dev/null; else"),
            std::string::npos);
}

TEST(MonitorProbe, ARealAnswerParses) {
  auto parsed = parse_monitor_probe(kProbe);
  ASSERT_TRUE(std::holds_alternative<MonitorSample>(parsed));
  const auto& s = std::get<MonitorSample>(parsed);
  ASSERT_TRUE(s.system);
  EXPECT_EQ(*s.system, (SystemInfo{"vm", "x86_64", "Debian GNU/Linux 12 (bookworm)", "AMD EPYC"}));
  // Idle and iowait, the fourth and fifth values, are left out of busy and added up as idle.
  EXPECT_EQ(s.total, (CpuCounters{12269273 + 60514 + 2017459 + 17460 + 117934, 2994839 + 62738}));
  EXPECT_EQ(s.per_core.size(), 2u);
  EXPECT_EQ(s.memory_total, 24678068ull * 1024);
  // MemAvailable wins over the sum of free, buffers and cached, although all of them are present.
  EXPECT_EQ(s.memory_used, (24678068ull - 18080336) * 1024);
  EXPECT_EQ(s.swap_total, 0u);
  // The loopback and the silent ifb0 are parsed too; only interfaces_in_use leaves them out.
  ASSERT_EQ(s.interfaces.size(), 3u);
  EXPECT_EQ(s.interfaces[2], (InterfaceCounters{"eth0", 150454159, 245683}));
  EXPECT_EQ(s.main_interface, "eth0");  // the lower metric
  // The first number of the line, 11694.64 s; the second one is not used.
  EXPECT_EQ(s.uptime, std::chrono::nanoseconds(11694640000000));
  ASSERT_TRUE(s.disks);
  // Two of seven mounts remain: /dev, /dev/shm and the loop device are hidden, /empty has no size,
  // and the second line for "/mnt/my disk" loses to the first.
  EXPECT_EQ(*s.disks, (std::vector<DiskUsage>{{"/", 264212084ull * 1024, 55504516ull * 1024, 44832672ull * 1024},
                                              {"/mnt/my disk", 100 * 1024, 50 * 1024, 50 * 1024}}));
}

TEST(MonitorProbe, PartialAndForeignAnswers) {
  // Two levels of optional: the outer one is empty when the answer was a sample, the inner one
  // when an unsupported host gave no name.
  auto unsupported = [](std::string_view out) -> std::optional<std::optional<std::string>> {
    auto parsed = parse_monitor_probe(out);
    if (auto* u = std::get_if<MonitorUnsupported>(&parsed))
      return std::optional<std::optional<std::string>>(std::in_place, u->system);
    return std::nullopt;
  };
  EXPECT_EQ(unsupported(""), kNoName);
  EXPECT_EQ(unsupported("@@unsupported\nDarwin\n"), std::optional<std::optional<std::string>>(std::in_place, "Darwin"));
  // A core line without the "cpu" total does not make a sample.
  EXPECT_EQ(unsupported("@@stat\ncpu0 1 2 3 4\n"), kNoName);

  // Four values only; no MemAvailable; more swap free than swap; no host, disks or routes.
  auto parsed = parse_monitor_probe(
      "@@stat\ncpu 1 2 3 4\n@@memory\nMemTotal: 100 kB\nMemFree: 10 kB\nBuffers: 5 kB\nCached: 5 kB\n"
      "SwapTotal: 10 kB\nSwapFree: 20 kB\n@@route\neth0 00000000 0 0 0 0 x 00000000\n@@df\nFilesystem 1024-blocks\n");
  const auto& s = std::get<MonitorSample>(parsed);
  EXPECT_EQ(s.total, (CpuCounters{6, 4}));
  // 100 - (10 + 5 + 5) kB, as MemAvailable is missing.
  EXPECT_EQ(s.memory_used, 80u * 1024);
  // 20 free of 10 must give 0 and not wrap around.
  EXPECT_EQ(s.swap_used, 0u);
  EXPECT_FALSE(s.system);
  EXPECT_EQ(s.main_interface, "eth0");  // metric unreadable: the largest, still the only route
  ASSERT_TRUE(s.disks);
  // The section came with its header alone: an empty list. Without the section, as below, there is
  // no list at all.
  EXPECT_TRUE(s.disks->empty());
  EXPECT_FALSE(std::get<MonitorSample>(parse_monitor_probe("@@stat\ncpu 1 2 3 4\n")).disks);
}

// The total is given apart from the cores and need not be their sum, so a test can set the average
// and the core loads independently.
MonitorSample sample(CpuCounters total, std::vector<CpuCounters> cores, std::vector<InterfaceCounters> interfaces) {
  MonitorSample s;
  s.total = total;
  s.per_core = std::move(cores);
  s.interfaces = std::move(interfaces);
  return s;
}

TEST(MonitorProbe, LoadsAndRatesFromTwoSamples) {
  const Instant t0{};
  // The total gains 100 busy and 100 idle, which is 50 %. The first core gains 100 busy and no
  // idle, so 100 %; the second one's busy time drops from 50 to 40.
  const StoredSample before{sample({100, 100}, {{50, 50}, {50, 50}}, {{"lo", 5, 5}, {"eth0", 1000, 500}}), t0};
  const auto now = sample({200, 200}, {{150, 50}, {40, 60}}, {{"lo", 5, 5}, {"eth0", 900, 2548}, {"new", 1, 0}});

  auto r = derive_monitor_reading(now, &before, t0 + 2s);
  ASSERT_TRUE(r.cpu);
  EXPECT_FLOAT_EQ(r.cpu->average, 50.0f);
  EXPECT_EQ(r.cpu->per_core, (std::vector<float>{100.0f, 0.0f}));  // a counter that went down reads 0
  EXPECT_EQ(r.core_count, 2u);
  // Bytes alone do not count for the loopback.
  EXPECT_FALSE(r.interfaces[0].in_use);
  EXPECT_FALSE(r.interfaces[1].rx_rate);  // the driver reset its counter
  // 2548 - 500 bytes over 2 s. The received bytes went down, yet this direction keeps its rate.
  EXPECT_EQ(r.interfaces[1].tx_rate, 1024.0);
  // It was not in the earlier sample, so it has no rate, but the one byte it moved puts it in use
  // beside eth0.
  EXPECT_FALSE(r.interfaces[2].rx_rate);
  EXPECT_EQ(interfaces_in_use(r.interfaces).size(), 2u);

  // The age limit includes 10 s itself; one nanosecond more drops the load.
  EXPECT_TRUE(derive_monitor_reading(now, &before, t0 + 10s).cpu);
  EXPECT_FALSE(derive_monitor_reading(now, &before, t0 + 10s + 1ns).cpu);
  // No time has passed, so there is nothing to divide by.
  EXPECT_FALSE(derive_monitor_reading(now, &before, t0).cpu);
  EXPECT_FALSE(derive_monitor_reading(now, nullptr, t0).cpu);
  // A core went offline: the average stays.
  const auto fewer = derive_monitor_reading(sample({200, 200}, {{150, 50}}, {}), &before, t0 + 2s);
  ASSERT_TRUE(fewer.cpu);
  // One core now against two before: the list is left empty instead of pairing the wrong cores.
  EXPECT_TRUE(fewer.cpu->per_core.empty());
}

// 1023.4 rounds to 1023 and stays in bytes, 1023.6 rounds to 1024 and moves up a unit. No rate
// gives a dash, a negative one gives 0.
TEST(MonitorProbe, Rates) {
  const std::pair<std::optional<double>, const char*> cases[] = {
      {std::nullopt, "\u2014"}, {0.0, "0 B/s"},           {1023.4, "1023 B/s"}, {1023.6, "1.00 KB/s"},
      {1536.0, "1.50 KB/s"},    {1048576.0, "1.00 MB/s"}, {-5.0, "0 B/s"},
  };
  for (const auto& [rate, text] : cases) EXPECT_EQ(format_rate(rate), text);
}

}  // namespace
}  // namespace korvane::monitor
