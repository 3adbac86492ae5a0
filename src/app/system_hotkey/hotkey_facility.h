#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/system_hotkey/hotkey.h"

namespace korvane::app::hotkey {

// System-wide hotkeys through an X11 key grab on the root window. A thread of its own
// ("korvane-hotkey") waits on the display connection, queues the ids of the hotkeys
// pressed and calls the press hook; the UI thread takes them from the queue.
class HotkeyFacility {
 public:
  // Connects to $DISPLAY; an error when there is no X display to grab keys on.
  static std::expected<std::unique_ptr<HotkeyFacility>, std::string> start();

  HotkeyFacility(const HotkeyFacility&) = delete;
  HotkeyFacility& operator=(const HotkeyFacility&) = delete;
  ~HotkeyFacility();

  // Fails when the key has no key code or another program holds the combination.
  std::expected<void, std::string> register_hotkey(const Hotkey& hotkey);
  void unregister_hotkey(const Hotkey& hotkey);

  // Called on the hotkey thread after a press was queued; it must only post to the UI's
  // loop. Empty: nobody is told (take_presses still has them).
  void set_on_press(std::function<void()> hook);

  // The ids of the presses queued since the last call, oldest first.
  std::vector<std::uint32_t> take_presses();

  struct State;

 private:
  explicit HotkeyFacility(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace korvane::app::hotkey
