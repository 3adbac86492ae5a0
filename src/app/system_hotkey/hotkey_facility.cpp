/*
 * Grabs key combinations on the X root window and queues the ids of those pressed. start()
 * connects and launches the reader thread, which sleeps in poll until the socket or an eventfd is
 * ready, matches key presses against the registered grabs and runs the press hook. Registering and
 * unregistering happen on the caller's thread over the same connection, so the grab table, the
 * queue, the key symbols and the hook are shared under one mutex. Destroying the facility stops
 * and joins the thread before the connection goes.
 */
#include "app/system_hotkey/hotkey_facility.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "base/thread_name.h"

namespace korvane::app::hotkey {
namespace {

// Caps Lock and Num Lock must not keep a hotkey from firing: grab with each of them.
constexpr std::uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// Cleared from an event's state before comparing: Ctrl+Alt with Num Lock on arrives as 0x1c and
// becomes 0x0c, the hotkey's own mask.
constexpr std::uint16_t kIgnoredState = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;

struct Grab {
  Hotkey hotkey;
  std::vector<xcb_keycode_t> keycodes;
};

// One keysym can sit on several keys, so every code is returned; the list is empty when the layout
// lacks the keysym. The library's array ends at XCB_NO_SYMBOL and is freed here.
std::vector<xcb_keycode_t> keycodes_of(xcb_key_symbols_t* symbols, std::uint32_t keysym) {
  std::vector<xcb_keycode_t> result;
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
  if (!codes) return result;
  for (auto* c = codes; *c != XCB_NO_SYMBOL; ++c) result.push_back(*c);
  std::free(codes);
  return result;
}

}  // namespace

struct HotkeyFacility::State {
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
  xcb_key_symbols_t* symbols = nullptr;
  int wake_fd = -1;
  std::atomic<bool> stopping{false};
  std::thread reader;

  std::mutex mutex;  // guards grabs, presses, the key symbols and the press hook
  std::map<std::uint32_t, Grab> grabs;
  std::vector<std::uint32_t> presses;
  std::function<void()> on_press;

  // Also cleans up after a start() that failed halfway, hence the test on each member. The reader
  // must be joined first, since it uses the symbols, the connection and wake_fd.
  ~State() {
    if (reader.joinable()) {
      // Set before the poke, or the woken reader could still see false and sleep again.
      stopping.store(true);
      poke();
      reader.join();
    }
    if (symbols) xcb_key_symbols_free(symbols);
    if (connection) xcb_disconnect(connection);
    if (wake_fd >= 0) ::close(wake_fd);
  }

  // Wakes the reader: to stop, or to look at events that another thread's request read
  // off the socket into the connection's queue, where the socket's wait cannot see them.
  void poke() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_fd, &one, sizeof one);
  }

  void on_key_press(const xcb_key_press_event_t& event) {
    const std::uint16_t state = event.state & ~kIgnoredState;
    std::lock_guard lock(mutex);
    for (const auto& [id, grab] : grabs) {
      const auto& codes = grab.keycodes;
      if (grab.hotkey.modifiers == state && std::find(codes.begin(), codes.end(), event.detail) != codes.end())
        presses.push_back(id);
    }
    // Runs with the mutex held, so a hook that calls take_presses or set_on_press here would lock
    // it a second time.
    if (!presses.empty() && on_press) on_press();
  }

  void drain_events() {
    while (auto* event = xcb_poll_for_event(connection)) {
      const auto type = event->response_type & 0x7f;
      if (type == XCB_KEY_PRESS) on_key_press(*reinterpret_cast<xcb_key_press_event_t*>(event));
      if (type == XCB_MAPPING_NOTIFY) {
        // Keys grabbed before keep their codes; later registrations see the new layout.
        std::lock_guard lock(mutex);
        xcb_refresh_keyboard_mapping(symbols, reinterpret_cast<xcb_mapping_notify_event_t*>(event));
      }
      std::free(event);
    }
  }

  void read_loop() {
    pollfd fds[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {wake_fd, POLLIN, 0}};
    while (!xcb_connection_has_error(connection)) {
      // Drain before sleeping: events already in the connection's queue do not make the socket
      // readable.
      drain_events();
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        // Reading resets the eventfd's counter; otherwise poll would return at once from then on.
        [[maybe_unused]] auto n = ::read(wake_fd, &count, sizeof count);
      }
      if (stopping.load()) return;
    }
  }
};

std::expected<std::unique_ptr<HotkeyFacility>, std::string> HotkeyFacility::start() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return std::unexpected("no X display");
  auto state = std::make_unique<State>();
  int screen_number = 0;
  state->connection = xcb_connect(display, &screen_number);
  // xcb_connect returns an object even on failure, and State's destructor releases it.
  if (xcb_connection_has_error(state->connection)) return std::unexpected("cannot connect to the X display");
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(state->connection));
  for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) return std::unexpected("the X display has no such screen");
  state->root = screens.data->root;
  state->symbols = xcb_key_symbols_alloc(state->connection);
  state->wake_fd = ::eventfd(0, EFD_CLOEXEC);
  if (!state->symbols || state->wake_fd < 0) return std::unexpected("cannot set up the key grab");
  std::promise<void> named;
  auto running = named.get_future();
  // The thread holds a plain pointer: moving the unique_ptr below leaves the State where it is,
  // and ~State joins the thread. Waiting for the promise means the thread has its name when
  // start() returns.
  state->reader = std::thread([s = state.get(), &named] {
    base::set_thread_name("hotkey");
    named.set_value();
    s->read_loop();
  });
  running.wait();
  return std::unique_ptr<HotkeyFacility>(new HotkeyFacility(std::move(state)));
}

HotkeyFacility::HotkeyFacility(std::unique_ptr<State> state) : state_(std::move(state)) {}
HotkeyFacility::~HotkeyFacility() = default;

std::expected<void, std::string> HotkeyFacility::register_hotkey(const Hotkey& hotkey) {
  auto& s = *state_;
  Grab grab{hotkey, {}};
  {
    std::lock_guard lock(s.mutex);  // the reader refreshes the symbols on a layout change
    grab.keycodes = keycodes_of(s.symbols, hotkey.keysym);
  }
  if (grab.keycodes.empty()) return std::unexpected("the key has no key code on this display");
  // All grabs go out before any reply is awaited; a key with two codes makes 2 x 4 = 8 requests.
  std::vector<xcb_void_cookie_t> cookies;
  for (auto code : grab.keycodes)
    for (auto lock : kLockMasks)
      cookies.push_back(xcb_grab_key_checked(s.connection, 1, s.root, hotkey.modifiers | lock, code,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  bool refused = false;
  for (auto cookie : cookies) {
    if (auto* error = xcb_request_check(s.connection, cookie)) {
      refused = true;
      std::free(error);
    }
  }
  // The checks may have read key presses off the socket.
  s.poke();
  // Some of the grabs may have succeeded, so all are released; ungrabbing affects only this
  // client's own grabs.
  if (refused) {
    for (auto code : grab.keycodes)
      for (auto lock : kLockMasks) xcb_ungrab_key(s.connection, code, s.root, hotkey.modifiers | lock);
    xcb_flush(s.connection);
    return std::unexpected("another program holds the key combination");
  }
  std::lock_guard lock(s.mutex);
  s.grabs[hotkey.id] = std::move(grab);
  return {};
}

void HotkeyFacility::unregister_hotkey(const Hotkey& hotkey) {
  auto& s = *state_;
  std::vector<xcb_keycode_t> codes;
  {
    std::lock_guard lock(s.mutex);
    auto it = s.grabs.find(hotkey.id);
    if (it == s.grabs.end()) return;
    // Releases the codes stored at registration, not fresh ones, since the layout may have changed
    // meanwhile.
    codes = std::move(it->second.keycodes);
    s.grabs.erase(it);
  }
  for (auto code : codes)
    for (auto lock : kLockMasks) xcb_ungrab_key(s.connection, code, s.root, hotkey.modifiers | lock);
  xcb_flush(s.connection);
}

void HotkeyFacility::set_on_press(std::function<void()> hook) {
  std::lock_guard lock(state_->mutex);
  state_->on_press = std::move(hook);
}

std::vector<std::uint32_t> HotkeyFacility::take_presses() {
  std::lock_guard lock(state_->mutex);
  return std::exchange(state_->presses, {});
}

}  // namespace korvane::app::hotkey
