/*
 * Connects one window to the app lock: it arms a single alarm for the idle time, blocks connection
 * questions while the lock is shut and passes an opening on to the window. A settings change, a
 * change of the lock's state, a join and a run of the alarm each end in schedule_idle_check, which
 * works the wait out afresh from the current state. Idle locking goes through lock_app, where
 * prepare_lock can still refuse it.
 */
#include "workspace/lock/app_lock_binding.h"

#include "settings/store.h"
#include "workspace/lock/app_lock.h"
#include "workspace/services/connection_questions.h"

namespace korvane::workspace {

AppLockBinding::AppLockBinding(std::shared_ptr<settings::SettingsStore> settings, ConnectionQuestions& questions)
    : settings_(std::move(settings)), questions_(questions), idle_([this] { check_idle(); }) {
  idle_minutes_ = settings::settings_snapshot(*settings_)->app_lock_idle_minutes;
  settings_watch_ = settings_->observe([this] {
    idle_minutes_ = settings::settings_snapshot(*settings_)->app_lock_idle_minutes;
    schedule_idle_check();
  });
}

// The settings store and the lock are shared and may live on, while their callbacks hold a plain
// `this`, so these are taken back here.
AppLockBinding::~AppLockBinding() {
  settings_->unobserve(settings_watch_);
  if (!lock_) return;
  lock_->entity().unobserve(subscription_);
  lock_->locks_overdue_input = nullptr;
}

void AppLockBinding::join(std::shared_ptr<AppLock> lock) {
  if (lock_) {
    lock_->entity().unobserve(subscription_);
    lock_->locks_overdue_input = nullptr;
  }
  lock_ = std::move(lock);
  std::weak_ptr<AppLock> weak = lock_;
  // Questions wait behind the lock as they wait behind a dialog; they are asked again once
  // it opens (on_lock_changed).
  questions_.blocked = [weak, before = std::move(questions_.blocked)] {
    // Only a weak pointer is held, so the questions don't keep the lock alive; once it is gone,
    // the earlier predicate decides alone.
    auto held = weak.lock();
    return (held && held->state().locked) || (before && before());
  };
  lock_->restart_idle();
  lock_->locks_overdue_input = [this](BootClock::time_point now) { return lock_overdue_input(now); };
  subscription_ = lock_->entity().observe([this](const AppLockState&) { on_lock_changed(); });
  schedule_idle_check();
}

bool AppLockBinding::locked() const {
  return lock_ && lock_->state().locked;
}

bool AppLockBinding::record_unknown() const {
  return lock_ && (lock_->state().loading || lock_->state().load_error.has_value());
}

void AppLockBinding::on_lock_changed() {
  schedule_idle_check();
  if (on_changed) on_changed();
  // Any change while the lock is open gets past here, not only the opening itself, so on_opened
  // can run more than once.
  if (!lock_ || lock_->state().locked) return;
  if (on_opened) on_opened();
  questions_.try_again();
}

void AppLockBinding::check_idle() {
  if (!lock_) return;
  const auto minutes = idle_minutes_;
  if (idle_lock_due(minutes, lock_->state(), lock_->last_activity(), AppLock::Clock::now())) lock_app();
  schedule_idle_check();
}

bool AppLockBinding::lock_overdue_input(BootClock::time_point now) {
  const auto minutes = idle_minutes_;
  if (!idle_lock_due(minutes, lock_->state(), lock_->last_activity(), now)) return false;
  lock_app();
  // prepare_lock may have refused, so the state is asked again instead of assuming that it locked.
  return lock_->state().locked;
}

std::optional<std::chrono::milliseconds> AppLockBinding::next_idle_check() const {
  if (!lock_) return std::nullopt;
  const auto minutes = idle_minutes_;
  const AppLockState& state = lock_->state();
  if (minutes == 0 || !state.applies() || state.locked) return std::nullopt;
  const auto last = lock_->last_activity();
  if (state.busy || !last) return std::chrono::seconds(1);
  // Input since then moves the time on; the check that finds it looks again from there.
  const auto due = *last + std::chrono::minutes(minutes);
  const auto now = AppLock::Clock::now();
  // Rounding up keeps the alarm from waking early: with 1.2 ms left it waits 2 ms.
  const auto wait = due > now ? std::chrono::ceil<std::chrono::milliseconds>(due - now) : std::chrono::milliseconds(0);
  return std::min<std::chrono::milliseconds>(wait, std::chrono::hours(24));
}

void AppLockBinding::schedule_idle_check() {
  const auto wait = next_idle_check();
  if (!wait) {
    idle_.stop();
    return;
  }
  idle_.start(*wait);
}

void AppLockBinding::lock_app() {
  if (!lock_) return;
  // Explorers close their find-files windows first (their own windows would stay usable
  // over the unlock screen).
  const AppLockState& state = lock_->state();
  if (prepare_lock && !prepare_lock(state.applies(), state.busy)) return;
  lock_->lock();
}

}  // namespace korvane::workspace
