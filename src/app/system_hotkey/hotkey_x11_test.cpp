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
#include "testsupport/process.h"
#include "testsupport/scoped_env.h"

namespace korvane::app::hotkey {
namespace {

using namespace std::chrono_literals;

// One Xvfb for the whole binary, on a display number that no other server uses; it must
// not reset when its last client leaves, or the next connection races the reset.
class Xvfb {
 public:
  Xvfb() {
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 20 && !server_; ++attempt) {
      const int number = 200 + static_cast<int>(random() % 700);
      if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
      display_ = ":" + std::to_string(number);
      server_ = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
          "Xvfb", display_, "-noreset", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
      if (!wait_ready()) server_.reset();
    }
  }
  const std::string& display() const { return display_; }
  bool running() const { return server_ != nullptr; }

 private:
  bool wait_ready() {
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
      if (!server_->running()) return false;
      auto* c = xcb_connect(display_.c_str(), nullptr);
      const bool ok = !xcb_connection_has_error(c);
      xcb_disconnect(c);
      if (ok) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  std::string display_;
  std::unique_ptr<testsupport::ChildProcess> server_;
};

// Presses keys as a user would, through the XTEST extension.
class Typist {
 public:
  explicit Typist(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    symbols_ = xcb_key_symbols_alloc(c_);
  }
  ~Typist() {
    xcb_key_symbols_free(symbols_);
    xcb_disconnect(c_);
  }
  void chord(std::vector<std::uint32_t> keysyms) {
    for (auto k : keysyms) send(XCB_KEY_PRESS, k);
    for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it) send(XCB_KEY_RELEASE, *it);
    xcb_aux_sync();
  }

 private:
  void send(std::uint8_t type, std::uint32_t keysym) {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
    ASSERT_NE(codes, nullptr);
    xcb_test_fake_input(c_, type, codes[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::free(codes);
  }
  void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
  xcb_connection_t* c_;
  xcb_key_symbols_t* symbols_;
};

constexpr std::uint32_t kControlL = 0xffe3, kAltL = 0xffe9;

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
  typist.chord({kControlL, 0xffe1 /* Shift_L */, 0xffc2 /* F5 */});
  EXPECT_EQ(wait_presses(**holder, 1), (std::vector<std::uint32_t>{hotkey.id}));
  (*holder)->unregister_hotkey(hotkey);
  EXPECT_TRUE((*second)->register_hotkey(hotkey).has_value());
}

}  // namespace
}  // namespace korvane::app::hotkey
