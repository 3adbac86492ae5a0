#pragma once

// The VT state of one session behind its fair lock, and what the session's threads share
// beside it: the redraw flag, the size that size queries read and the replies that wait
// to be written back to the program.
//
// The fair lock: take the lease lock, then the data lock, then let the lease go. Whoever
// waits for the data lock holds the lease, so a parser thread that feeds chunk after
// chunk cannot starve the UI thread, nor the other way round. Nobody waits for anything
// else while holding the data lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "terminal/slot.h"
#include "terminal/terminal_event.h"
#include "terminal/transport.h"
#include "vt/color.h"
#include "vt/event.h"
#include "vt/terminal.h"

namespace korvane::terminal {

// The theme colours that answers to colour queries fall back on.
struct Palette {
  std::array<vt::Rgb, 16> ansi{};
  vt::Rgb foreground{0xff, 0xff, 0xff};
  vt::Rgb background{0, 0, 0};
  vt::Rgb cursor{0xff, 0xff, 0xff};
};

// An answer to the program, written back when the chunk that asked is applied.
struct PendingReply {
  std::string text;
  std::optional<std::uint16_t> color_index;    // a colour query: answered at the flush
  std::function<std::string(vt::Rgb)> format;  // turns the colour into the answer
};

struct SessionShared {
  std::atomic<bool> redraw_pending{false};
  Slot<TerminalSize> size;

  void queue_reply(PendingReply r) {
    std::lock_guard lock(replies_mutex);
    replies.push_back(std::move(r));
  }
  std::vector<PendingReply> take_replies() {
    std::lock_guard lock(replies_mutex);
    return std::exchange(replies, {});
  }

 private:
  std::mutex replies_mutex;
  std::vector<PendingReply> replies;
};

// Tells the UI thread that events wait for the engine's pump: the hook is called once, and
// not again until the pump has rearmed it, however many events are posted meanwhile. The
// hook runs on the posting thread and must only post to the UI's loop.
class UiWake {
 public:
  // On the UI thread. Empty: nobody to tell (the pump is driven by hand). Rearms.
  void set_hook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
    outstanding_.store(false);
  }
  // On the UI thread, before the queued events are taken.
  void rearm() { outstanding_.store(false); }
  // On any thread, after an event was queued.
  void notify() {
    if (outstanding_.exchange(true)) return;
    std::lock_guard lock(mutex_);
    if (hook_) hook_();
  }

 private:
  std::atomic<bool> outstanding_{false};
  std::mutex mutex_;  // a hook being called finishes before set_hook replaces it
  std::function<void()> hook_;
};

// Posts one message to the UI for a session; a UI that is gone drops it.
class UiPoster {
 public:
  UiPoster(UiEventSender sender, std::shared_ptr<UiWake> wake, std::uint64_t generation,
           std::shared_ptr<SessionShared> shared)
      : sender_(std::move(sender)), wake_(std::move(wake)), generation_(generation), shared_(std::move(shared)) {}

  void post(TerminalEvent e) {
    if (sender_.send(PostedEvent{generation_, std::move(e)})) wake_->notify();
  }
  // A Wakeup, unless one is already on its way.
  void wakeup() {
    if (!shared_->redraw_pending.exchange(true)) post(ui_event::Wakeup{});
  }
  std::uint64_t generation() const { return generation_; }
  SessionShared& shared() const { return *shared_; }
  const std::shared_ptr<SessionShared>& shared_ptr() const { return shared_; }

 private:
  UiEventSender sender_;
  std::shared_ptr<UiWake> wake_;
  std::uint64_t generation_;
  std::shared_ptr<SessionShared> shared_;
};

// What the VT state reports beyond drawing becomes UI events and pending replies. Runs on
// whichever thread holds the terminal.
class GridListener : public vt::Listener {
 public:
  explicit GridListener(UiPoster poster) : poster_(std::move(poster)) {}
  void send_event(vt::Event e) override;
  // While muted (kept output being restored) nothing is answered or copied.
  void set_muted(bool muted) { muted_ = muted; }
  // While held, a change of the screen is only noted: a chunk of output wakes the UI once it
  // is applied and the terminal let go, rather than midway, while the UI would wait for the lock.
  void hold_wakeups() { holding_ = true; }
  // Ends the hold; true when a change was noted meanwhile (the caller wakes the UI).
  bool release_wakeups() {
    holding_ = false;
    return std::exchange(held_, false);
  }

 private:
  UiPoster poster_;
  bool muted_ = false;
  bool holding_ = false;
  bool held_ = false;
};

class SharedTerminal {
 public:
  SharedTerminal(vt::Config config, int columns, int rows, UiPoster poster)
      : listener_(std::move(poster)), term_(std::move(config), columns, rows, &listener_) {}
  SharedTerminal(const SharedTerminal&) = delete;
  SharedTerminal& operator=(const SharedTerminal&) = delete;

  class Guard {
   public:
    explicit Guard(SharedTerminal& s) : owner_(&s) {
      std::lock_guard lease(s.lease_);
      lock_ = std::unique_lock(s.data_);
    }
    vt::Terminal& operator*() const { return owner_->term_; }
    vt::Terminal* operator->() const { return &owner_->term_; }
    GridListener& listener() const { return owner_->listener_; }

   private:
    SharedTerminal* owner_;
    std::unique_lock<std::mutex> lock_;
  };

  Guard lock() { return Guard(*this); }

 private:
  std::mutex lease_;
  std::mutex data_;
  GridListener listener_;
  vt::Terminal term_;
};

// The answer to a colour query that the program did not redefine: the palette for the
// 16 theme colours and the special ones, the xterm cube and grey ramp for the rest.
vt::Rgb default_color(const Palette& palette, std::uint16_t index);

}  // namespace korvane::terminal
