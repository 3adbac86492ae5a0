#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "app/system_hotkey/hotkey_facility.h"
#include "app/system_hotkey/x11_test_server.h"
#include "testsupport/scoped_env.h"

namespace korvane::app::hotkey {
namespace {

using namespace std::chrono_literals;

using namespace x11_test;


std::vector<std::uint32_t> wait_presses(HotkeyFacility& facility, std::size_t count) {
  std::vector<std::uint32_t> all;
  for (auto deadline = std::chrono::steady_clock::now() + 3s;
       all.size() < count && std::chrono::steady_clock::now() < deadline;) {
    for (auto id : facility.take_presses()) all.push_back(id);
    std::this_thread::sleep_for(20ms);
  }
  return all;
}

bool has_thread_named(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    std::getline(comm, line);
    if (line == name) return true;
  }
  return false;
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
  typist.chord({kControlL, 'j'});          // not registered
  typist.chord({kControlL, 'k'});          // modifiers differ
  typist.chord({kControlL, kAltL, 'k'});   // the hotkey
  typist.chord({kControlL, kAltL, 'k'});
  EXPECT_EQ(wait_presses(**facility, 2), (std::vector<std::uint32_t>{hotkey.id, hotkey.id}));

  (*facility)->unregister_hotkey(hotkey);
  typist.chord({kControlL, kAltL, 'k'});
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE((*facility)->take_presses().empty());
}

TEST_F(HotkeyX11, RefusesACombinationThatAnotherProgramHolds) {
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
  EXPECT_TRUE((*second)->register_hotkey(hotkey).has_value());
}

}  // namespace
}  // namespace korvane::app::hotkey
