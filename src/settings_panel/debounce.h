#pragma once

// A delayed setting change: the background transparency slider's (300 ms after it last
// moved). UI thread only; a pending change is made at once by flush().

#include <QTimer>
#include <functional>
#include <memory>

#include "settings/store.h"

namespace korvane::settings_panel {

class DebouncedChange {
 public:
  explicit DebouncedChange(int delay_ms);
  // Replaces what is pending and starts the wait again.
  void schedule(std::function<void()> commit);
  // Runs what is pending now.
  void flush();
  bool pending() const { return static_cast<bool>(commit_); }

 private:
  QTimer timer_;
  std::function<void()> commit_;
};

class BackgroundOpacityDebounce {
 public:
  BackgroundOpacityDebounce(std::weak_ptr<settings::SettingsStore> store, bool dark, int delay_ms = 300);
  void slider_changed(int value);  // 0..100
  void drag_ended() { pending_.flush(); }
  // A change waits: the slider is not to follow the store meanwhile.
  bool pending() const { return pending_.pending(); }

 private:
  std::weak_ptr<settings::SettingsStore> store_;
  bool dark_;
  DebouncedChange pending_;
};

}  // namespace korvane::settings_panel
