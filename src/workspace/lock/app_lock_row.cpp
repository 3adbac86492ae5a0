/*
 * Turns the app lock's state into the settings row's, read anew on each call and followed through
 * an observer; with no lock, the row keeps its default values and observing does nothing.
 */
#include "workspace/lock/app_lock_row.h"

#include "workspace/lock/app_lock.h"

namespace korvane::workspace {

settings_panel::AppLockRowState app_lock_row_state(const AppLockState* state) {
  if (!state) return {};
  return {state->applies(), state->busy, true};
}

settings_panel::AppLockStatusSource app_lock_status_source() {
  settings_panel::AppLockStatusSource source;
  source.read = [] {
    auto lock = app_lock();
    return app_lock_row_state(lock ? &lock->state() : nullptr);
  };
  source.observe = [](std::function<void()> changed) -> std::function<void()> {
    auto lock = app_lock();
    if (!lock) return [] {};
    const auto id = lock->entity().observe([changed = std::move(changed)](const AppLockState&) { changed(); });
    // Held weakly: a subscription doesn't keep the lock alive, and stopping it after the lock is
    // gone does nothing.
    return [weak = std::weak_ptr<AppLock>(lock), id] {
      if (auto held = weak.lock()) held->entity().unobserve(id);
    };
  };
  return source;
}

}  // namespace korvane::workspace
