/*
 * Runs the hotkey facility against a private Xvfb shared by the suite, with keys typed through a
 * separate connection. The tests cover which presses are queued, that the reader thread sleeps
 * while idle and calls the hook on a press, and that two facilities cannot hold one combination.
 * Since presses arrive on another thread, results are polled for with a time limit.
 */
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "app/system_hotkey/hotkey_facility.h"
#include "app/system_hotkey/testing/x11_test_server.h"
#include "testsupport/scoped_env.h"
#include "testsupport/thread_state.h"
#include "testsupport/wait.h"

namespace korvane::app::hotkey {
namespace {

using namespace std::chrono_literals;

using namespace x11_test;

// take_presses empties the queue, so each poll adds to what came before. On a timeout the presses
// so far are returned, and the caller's comparison shows what is missing; extra ones that came
// along are kept too.
std::vector<std::uint32_t> wait_presses(HotkeyFacility& facility, std::size_t count) {
  std::vector<std::uint32_t> all;
  testsupport::wait_until(
      [&] {
        for (auto id : facility.take_presses()) all.push_back(id);
        return all.size() >= count;
      },
      3s, 20ms);
  return all;
}

// Linux keeps at most 15 characters of a thread name; "korvane-hotkey" has 14 and so matches
// whole.
bool has_thread_named(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    std::getline(comm, line);
    if (line == name) return true;
  }
  return false;
}

// The switches of this process's thread named `name` so far; -1 when there is none.
long context_switches_of(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    std::getline(comm, line);
    if (line != name) continue;
    std::ifstream status(task.path() / "status");
    long sum = 0;
    // Two rows match, the voluntary and the nonvoluntary count: 12 and 3 give 15.
    for (std::string row; std::getline(status, row);)
      if (row.find("ctxt_switches:") != std::string::npos) sum += std::stol(row.substr(row.find(':') + 1));
    return sum;
  }
  return -1;
}

class HotkeyX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new Xvfb(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server->running()) << "Xvfb did not start";
    // start() reads DISPLAY, so it must be set before a test body runs.
    env = std::make_unique<testsupport::ScopedEnv>("DISPLAY", server->display());
  }
  static Xvfb* server;
  std::unique_ptr<testsupport::ScopedEnv> env;
};
Xvfb* HotkeyX11::server = nullptr;

TEST_F(HotkeyX11, QueuesPressesOfTheRegisteredHotkeyOnly) {
  auto facility = HotkeyFacility::start();
  ASSERT_TRUE(facility.has_value()) << facility.error() << " on " << server->display();
  EXPECT_TRUE(has_thread_named("korvane-hotkey"));
  const auto hotkey = *parse_hotkey("ctrl+alt+k");
  ASSERT_TRUE((*facility)->register_hotkey(hotkey).has_value());

  Typist typist(server->display());
  typist.chord({kControlL, 'j'});         // not registered
  typist.chord({kControlL, 'k'});         // modifiers differ
  typist.chord({kControlL, kAltL, 'k'});  // the hotkey
  typist.chord({kControlL, kAltL, 'k'});
  // Two equal ids: repeated presses are queued separately, not merged.
  EXPECT_EQ(wait_presses(**facility, 2), (std::vector<std::uint32_t>{hotkey.id, hotkey.id}));

  (*facility)->unregister_hotkey(hotkey);
  // The server delivers in order: once the marker's press is in, one of the dropped
  // hotkey would have come before it.
  const auto marker = *parse_hotkey("ctrl+alt+m");
  ASSERT_TRUE((*facility)->register_hotkey(marker).has_value());
  typist.chord({kControlL, kAltL, 'k'});
  typist.chord({kControlL, kAltL, 'm'});
  EXPECT_EQ(wait_presses(**facility, 1), (std::vector<std::uint32_t>{marker.id}));
}

// The thread sleeps until a press comes, and then tells the hook at once.
TEST_F(HotkeyX11, AnIdleThreadSleepsAndAPressCallsTheHook) {
  auto facility = HotkeyFacility::start();
  ASSERT_TRUE(facility.has_value()) << facility.error();
  const auto hotkey = *parse_hotkey("ctrl+alt+h");
  ASSERT_TRUE((*facility)->register_hotkey(hotkey).has_value());
  // The hook runs on the reader thread, hence the atomic. It refers to a local that dies before
  // the facility, so it is cleared at the end of the test.
  std::atomic<int> told{0};
  (*facility)->set_on_press([&] { ++told; });
  const pid_t thread = testsupport::thread_named("korvane-hotkey");
  ASSERT_NE(thread, 0);
  // Registering pokes the reader; the count is taken only after it has gone back to sleep.
  ASSERT_TRUE(testsupport::wait_until([&] { return testsupport::thread_sleeps(thread); }, 3s));
  const long before = context_switches_of("korvane-hotkey");
  ASSERT_GE(before, 0);
  std::this_thread::sleep_for(600ms);  // idleness is the absence of wakes over a while
  EXPECT_EQ(context_switches_of("korvane-hotkey"), before) << "the idle hotkey thread woke";

  Typist typist(server->display());
  typist.chord({kControlL, kAltL, 'h'});
  testsupport::wait_until([&] { return told > 0; }, 3s, 5ms);
  EXPECT_EQ(told.load(), 1);
  // The id is queued before the hook runs, so once told is above zero it is there to take.
  EXPECT_EQ((*facility)->take_presses(), (std::vector<std::uint32_t>{hotkey.id}));
  (*facility)->set_on_press(nullptr);
}

TEST_F(HotkeyX11, RefusesACombinationThatAnotherProgramHolds) {
  // Each facility has its own connection, so the X server treats the two as separate clients
  // although they share a process.
  auto holder = HotkeyFacility::start();
  auto second = HotkeyFacility::start();
  ASSERT_TRUE(holder && second);
  const auto hotkey = *parse_hotkey("ctrl+shift+f5");
  ASSERT_TRUE((*holder)->register_hotkey(hotkey).has_value());
  EXPECT_FALSE((*second)->register_hotkey(hotkey).has_value());
  // The refused grab left nothing behind: the holder still gets the presses.
  Typist typist(server->display());
  typist.chord({kControlL, kShiftL, 0xffc2 /* F5 */});
  EXPECT_EQ(wait_presses(**holder, 1), (std::vector<std::uint32_t>{hotkey.id}));
  (*holder)->unregister_hotkey(hotkey);
  // The refusal left no entry or grab in the second facility, so the same call works once the
  // holder lets go.
  EXPECT_TRUE((*second)->register_hotkey(hotkey).has_value());
}

}  // namespace
}  // namespace korvane::app::hotkey
