/*
 * Checks the state kept between probes: what the next probe asks for and what each outcome
 * changes. Times are passed in by hand, so no test waits. The steps of the first test share one
 * state and build on each other, so their order matters.
 */
#include <gtest/gtest.h>

#include "monitor/monitor_panel.h"
#include "monitor/testing/store_result.h"

namespace korvane::monitor {
namespace {

using namespace std::chrono_literals;

// Busy time goes to the total and to cpu0, while idle time and cpu1 stay fixed, so between two
// answers only `busy` moves.
terminal::ExecOutcome probe_answer(std::string_view parts, std::uint64_t busy) {
  std::string out(parts);
  out += "@@stat\ncpu " + std::to_string(busy) + " 0 0 1000\ncpu0 " + std::to_string(busy) +
         " 0 0 500\ncpu1 0 0 0 500\n@@net\neth0: 100 0 0 0 0 0 0 0 200 0 0 0 0 0 0 0\n";
  return terminal::exec_outcome::Output{out};
}

TEST(MonitorState, TheSystemCardIsReadOncePerConnectionAndTheDisksEveryHalfMinute) {
  const Instant t0{};
  MonitorState state;
  EXPECT_TRUE(probe_parts(nullptr, 1, t0).system);
  store_monitor_result(state, probe_answer("@@host\nweb-1\n@@df\n/dev/vda 100 50 50 50% /\n", 100), 1, t0);
  ASSERT_TRUE(state.system && state.disks && state.reading);
  EXPECT_EQ(state.system->host, "web-1");
  EXPECT_FALSE(state.reading->cpu);  // nothing to compare with yet

  EXPECT_FALSE(probe_parts(&state, 1, t0 + 1s).system);
  EXPECT_FALSE(probe_parts(&state, 1, t0 + 29s).disks);
  // The half minute is inclusive: 29 s is too early, 30 s is due.
  EXPECT_TRUE(probe_parts(&state, 1, t0 + 30s).disks);
  EXPECT_TRUE(probe_parts(&state, 2, t0 + 1s).system);  // reconnected

  // The next answer, without the card and disks, keeps them and has loads.
  store_monitor_result(state, probe_answer("", 600), 1, t0 + 1s);
  ASSERT_TRUE(state.reading->cpu);
  // Busy went from 100 to 600 and idle did not move: 500 of 500 is 100 %. cpu1 did not move at all
  // and reads 0.
  EXPECT_FLOAT_EQ(state.reading->cpu->average, 100.0f);
  EXPECT_EQ(state.reading->cpu->per_core, (std::vector<float>{100.0f, 0.0f}));
  EXPECT_EQ(state.system->host, "web-1");
  EXPECT_EQ(state.disks->size(), 1u);

  // A failure keeps the figures under its message; "not sent" says not connected.
  store_monitor_result(state, terminal::exec_outcome::Error{"refused"}, 1, t0 + 3s);
  ASSERT_TRUE(state.issue);
  EXPECT_TRUE(std::holds_alternative<monitor_issue::ReadFailed>(*state.issue));
  EXPECT_TRUE(state.reading);
  store_monitor_result(state, terminal::exec_outcome::NoAnswer{}, 1, t0 + 5s);
  EXPECT_TRUE(std::holds_alternative<monitor_issue::NotConnected>(*state.issue));
  // The command itself succeeded here, so the issue comes from the parsed text and not from the
  // kind of outcome.
  store_monitor_result(state, terminal::exec_outcome::Output{"@@unsupported\nDarwin\n"}, 1, t0 + 7s);
  const auto* u = std::get_if<monitor_issue::Unsupported>(&*state.issue);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->system, "Darwin");
  // Rates resume against the last sample while it is at most 10 s old.
  store_monitor_result(state, probe_answer("", 700), 1, t0 + 9s);
  EXPECT_FALSE(state.issue);
  EXPECT_TRUE(state.reading->cpu);
}

// The result is at least 1, even for a zero or negative width. At 190 the same sum gives 192.5 / 8
// = 24.06, so 24.
TEST(MonitorState, CoresPerRow) {
  const std::tuple<double, double, std::size_t> cases[] = {
      {200, 16, 25},  // floor(202.5 / 8)
      {190, 16, 24}, {7, 16, 1}, {0, 16, 1}, {-50, 16, 1}, {200, 32, 12},
  };
  for (const auto& [width, rem, n] : cases) EXPECT_EQ(cores_per_row(width, rem), n) << width << " " << rem;
}

}  // namespace
}  // namespace korvane::monitor
