/*
 * Checks the functions behind the GPU panel without creating a widget: the texts its figures
 * become, the summary over several devices, what a probe's outcome leaves in a terminal's record,
 * the fold rule and the lookup of a process by pid. The summary test reads most of its results
 * through the same formatters the first tests cover, so a change in rounding can fail both. The
 * outcome test goes through apply_gpu_result, which parses and files in one call, and starts each
 * case from a fresh record.
 */
#include <gtest/gtest.h>

#include "gpu/reading.h"
#include "gpu/snapshot.h"
#include "gpu/testing/apply_result.h"
#include "i18n/lookup.h"

namespace korvane::gpu {
namespace {

using namespace std::chrono_literals;
constexpr std::uint64_t kGiB = 1ull << 30;

// Ties go to the even neighbour: 45.5 gives 46 but 44.5 gives 44, 0.5 gives 0 and 250.5 W gives
// 250. All of these are exact in a float, so they are real ties; rounding halves up would fail on
// the last three. A missing value is a dash, while a measured zero is still written as a figure.
TEST(GpuFormat, FiguresRoundHalvesToEven) {
  const std::pair<std::optional<float>, std::string> percents[] = {
      {87.4F, "87%"}, {45.5F, "46%"}, {44.5F, "44%"}, {0.5F, "0%"}, {std::nullopt, "\u2014"}};
  for (const auto& [value, text] : percents) EXPECT_EQ(format_gpu_percent(value), text);
  EXPECT_EQ(format_gpu_power(249.6F), "250 W");
  EXPECT_EQ(format_gpu_power(0.0F), "0 W");
  EXPECT_EQ(format_gpu_power(250.5F), "250 W");
  EXPECT_EQ(format_gpu_temperature(64.0F), "64 \u00b0C");
  EXPECT_EQ(format_gpu_temperature(std::nullopt), "\u2014");
}

// Units step by 1024: 536'870'912 bytes is 512 * 2^20, and 13'207'024'435 / 2^30 is 12.3. The unit
// is dropped from the used part only when both parts are in gigabytes, so 512 MB keeps its own
// beside 80 GB. The used part keeps one decimal; the total has one at 8 GB and none at 16 GB and
// above.
TEST(GpuFormat, MemoryWritesTheUnitOnceWhenBothAreGigabytes) {
  struct Case {
    std::optional<std::uint64_t> used, total;
    std::string text;
  };
  const Case cases[] = {
      {536'870'912, 85'899'345'920, "512 MB / 80 GB"},
      {13'207'024'435, 85'899'345'920, "12.3 / 80 GB"},
      {6 * kGiB, 24 * kGiB, "6.0 / 24 GB"},
      {kGiB, std::nullopt, "1.0 GB"},
      {0, std::nullopt, "0 MB"},
      {std::nullopt, 8 * kGiB, "\u2014 / 8.0 GB"},
      {std::nullopt, 16 * kGiB, "\u2014 / 16 GB"},
      {std::nullopt, 536'870'912, "\u2014 / 512 MB"},
      {std::nullopt, std::nullopt, "\u2014"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_gpu_memory(c.used, c.total), c.text);
  EXPECT_EQ(format_process_memory(536'870'912), "512 MB");
  EXPECT_EQ(format_process_memory(kGiB), "1.0 GB");
  // A process's memory keeps its decimal at 24 GB, where a device's total drops it.
  EXPECT_EQ(format_process_memory(24 * kGiB), "24.0 GB");
  EXPECT_EQ(format_process_memory(std::nullopt), "\u2014");
}

// Sets just these five figures and leaves the rest of the device at its defaults. The used and
// total amounts have the same type, so swapping them compiles without a word.
GpuDevice device(std::optional<float> utilization, std::optional<std::uint64_t> used,
                 std::optional<std::uint64_t> total, std::optional<float> temperature, std::optional<float> power) {
  GpuDevice d;
  d.utilization = utilization;
  d.memory_used = used;
  d.memory_total = total;
  d.temperature = temperature;
  d.power_draw = power;
  return d;
}

// The average covers the two devices that report: (30 + 61) / 2 = 45.5, shown as 46. The third has
// a total but no used amount, so neither counts: 6 of 24 GiB is 25%, where counting its 64 GiB
// would give about 7%. Power is 120.4 + 250.3 = 370.7 W.
TEST(GpuOverviewFigures, AverageSumAndHighestSkipMissingValues) {
  const auto overview =
      gpu_overview({device(30, 4 * kGiB, 16 * kGiB, 79.6F, 120.4F), device(61, 2 * kGiB, 8 * kGiB, 45, 250.3F),
                    device(std::nullopt, std::nullopt, 64 * kGiB, std::nullopt, std::nullopt)});
  EXPECT_EQ(format_gpu_percent(overview.utilization), "46%");
  EXPECT_EQ(format_gpu_percent(overview.memory_percent), "25%");
  EXPECT_EQ(format_gpu_memory(overview.memory_used, overview.memory_total), "6.0 / 24 GB");
  EXPECT_EQ(overview.temperature, 79.6F);
  EXPECT_EQ(format_gpu_power(overview.power), "371 W");

  // With nothing reported the figures stay empty instead of becoming zero.
  const auto empty = gpu_overview({device(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt)});
  EXPECT_FALSE(empty.utilization || empty.memory_percent || empty.memory_used || empty.temperature || empty.power);
  // A total of zero gives no percentage, since there is nothing to divide by, but the reported
  // zeros are still summed and shown.
  const auto zero_total = gpu_overview({device(std::nullopt, 0, 0, std::nullopt, std::nullopt)});
  EXPECT_EQ(zero_total.memory_percent, std::nullopt);
  EXPECT_EQ(format_gpu_memory(zero_total.memory_used, zero_total.memory_total), "0 MB / 0 MB");
}

TEST(GpuReading, EachOutcomeSetsTheStateAndTheNextWait) {
  i18n::set_current_locale_value(i18n::Locale::En);
  using terminal::exec_outcome::Error;
  using terminal::exec_outcome::NoAnswer;
  using terminal::exec_outcome::Output;
  const std::string good = "@@nvidia\n0, u0, T4, b, 1, P0, 1, 2, 3, 4, 5, 6, 7, 0\n@@status 0\n@@end\n";
  struct Case {
    terminal::ExecOutcome outcome;
    // Empty when no further read is to be scheduled.
    std::optional<std::chrono::milliseconds> next;
    std::optional<GpuStatus> status;
    bool paused;
    bool snapshot_kept;  // the earlier good one, or a new one
  };
  const Case cases[] = {
      {Output{good}, 2s, std::nullopt, false, true},
      {Output{"@@nvidia\n@@status 137\n@@end\n"}, std::nullopt, std::nullopt, true, true},
      {NoAnswer{}, 2s, gpu_status::NotConnected{}, false, true},
      {Error{"exit status 1"}, std::nullopt, gpu_status::Failed{"exit status 1"}, true, true},
      {Output{"@@uptime\n5\n@@end\n"}, std::nullopt, gpu_status::NoTools{}, false, false},
  };
  // Each record first gets a good reading, so the last check tells a snapshot that was kept from
  // one that was dropped. Only the reply without the GPU section drops it; a failed command keeps
  // it and pauses.
  for (const auto& c : cases) {
    TerminalGpus record;
    ASSERT_EQ(apply_gpu_result(record, Output{good}), 2s);
    const auto before = record.snapshot;
    EXPECT_EQ(apply_gpu_result(record, c.outcome), c.next);
    EXPECT_EQ(record.status, c.status);
    EXPECT_EQ(record.paused, c.paused);
    EXPECT_EQ(record.snapshot != nullptr, c.snapshot_kept);
  }
}

TEST(GpuFoldRule, ALoneDeviceUnfoldsAndToggleAllFlipsTheDefault) {
  GpuSnapshot three;
  for (const char* id : {"a", "b", "c"}) {
    three.devices.emplace_back();
    three.devices.back().id = id;
  }
  GpuFold fold;
  EXPECT_TRUE(is_device_expanded(fold, 1, "a"));
  EXPECT_FALSE(is_device_expanded(fold, 3, "a"));
  // One stored toggle reverses whichever default applies, so the same entry folds a lone device
  // and unfolds one of three.
  toggle_device(fold, "a");  // folded while alone; unfolded once there are more
  EXPECT_FALSE(is_device_expanded(fold, 1, "a"));
  EXPECT_TRUE(is_device_expanded(fold, 3, "a"));
  EXPECT_FALSE(is_device_expanded(fold, 3, "b"));

  // The single toggles are cleared along with the flip; a leftover "a" would now mark the one
  // device that stays folded.
  toggle_all_devices(fold, three);
  EXPECT_EQ(fold.expanded_default, FoldDefault::Expanded);
  EXPECT_TRUE(fold.toggled_devices.empty());
  toggle_all_devices(fold, three);
  EXPECT_EQ(fold.expanded_default, FoldDefault::Collapsed);
  toggle_device(fold, "B");  // keys are exact texts
  EXPECT_FALSE(is_device_expanded(fold, 3, "b"));
}

// Two processes share pid 7, and the earlier one supplies both name and user. Its path is cut to
// the last part, "train".
TEST(GpuEndTarget, TheFirstProcessWithThePidGivesItsBaseName) {
  GpuSnapshot snapshot;
  auto process = [](std::string name, std::optional<std::string> user, std::uint32_t pid) {
    GpuProcess p;
    p.name = std::move(name);
    p.user = std::move(user);
    p.pid = pid;
    return p;
  };
  snapshot.processes = {process("/opt/app/bin/train", "alice", 7), process("other", std::nullopt, 7),
                        process("python3", std::nullopt, 9)};
  const auto seven = process_for_pid(snapshot, 7);
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->name, "train");
  EXPECT_EQ(seven->user, "alice");
  EXPECT_EQ(process_for_pid(snapshot, 9)->name, "python3");
  EXPECT_EQ(process_for_pid(snapshot, 8), std::nullopt);
}

}  // namespace
}  // namespace korvane::gpu
