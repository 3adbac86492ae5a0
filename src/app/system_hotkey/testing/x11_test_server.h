#pragma once

// Test support: a private Xvfb and a typist that presses keys through XTEST.

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/process.h"
#include "testsupport/wait.h"

namespace korvane::app::hotkey::x11_test {

using namespace std::chrono_literals;

// An Xvfb on a display number that no other server uses; it must
// not reset when its last client leaves, or the next connection races the reset.
class Xvfb {
 public:
  explicit Xvfb(std::string screen = "640x480x24") {
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 20 && !server_; ++attempt) {
      const int number = 200 + static_cast<int>(random() % 700);
      if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
      display_ = ":" + std::to_string(number);
      server_ = std::make_unique<testsupport::ChildProcess>(
          std::vector<std::string>{"Xvfb", display_, "-noreset", "-nolisten", "tcp", "-screen", "0", screen});
      if (!wait_ready()) server_.reset();
    }
  }
  const std::string& display() const { return display_; }
  bool running() const { return server_ != nullptr; }

 private:
  bool wait_ready() {
    bool ended = false;
    const bool ready = testsupport::wait_until(
        [&] {
          if ((ended = !server_->running())) return true;
          auto* c = xcb_connect(display_.c_str(), nullptr);
          const bool ok = !xcb_connection_has_error(c);
          xcb_disconnect(c);
          return ok;
        },
        10s, 50ms);
    return ready && !ended;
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

inline constexpr std::uint32_t kControlL = 0xffe3, kAltL = 0xffe9, kShiftL = 0xffe1;

}  // namespace korvane::app::hotkey::x11_test
