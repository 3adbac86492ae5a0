/*
 * Holds one change back until a single-shot timer runs out or flush() is called, so a burst of
 * slider moves ends in one store write with the last value.
 */
#include "settings_panel/debounce.h"

#include "settings/changes.h"

namespace korvane::settings_panel {

DebouncedChange::DebouncedChange(int delay_ms) {
  timer_.setSingleShot(true);
  timer_.setInterval(delay_ms);
  QObject::connect(&timer_, &QTimer::timeout, [this] { flush(); });
}

void DebouncedChange::schedule(std::function<void()> commit) {
  commit_ = std::move(commit);
  timer_.start();
}

void DebouncedChange::flush() {
  timer_.stop();
  // The slot is emptied before the call, so a commit that schedules again keeps its new change.
  auto commit = std::move(commit_);
  commit_ = nullptr;
  if (commit) commit();
}

BackgroundOpacityDebounce::BackgroundOpacityDebounce(std::weak_ptr<settings::SettingsStore> store, bool dark,
                                                     int delay_ms)
    : store_(std::move(store)), dark_(dark), pending_(delay_ms) {}

void BackgroundOpacityDebounce::slider_changed(int value) {
  pending_.schedule([this, value] {
    // If the store is gone by then, the change is dropped.
    if (auto s = store_.lock()) {
      settings::update_settings(*s,
                                [&](settings::AppSettings& a) { settings::set_background_opacity(a, dark_, value); });
    }
  });
}

}  // namespace korvane::settings_panel
