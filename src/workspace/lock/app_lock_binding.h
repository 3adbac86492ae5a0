#pragma once

// The window's side of the app lock: the idle watch, the lock step, connection questions
// held while it is locked, and what happens when it opens again.

#include <chrono>
#include <optional>
#include <cstdint>
#include <functional>
#include <memory>

#include "workspace/lock/idle_clock.h"

namespace korvane::settings {
class SettingsStore;
}

namespace korvane::workspace {

class AppLock;
class ConnectionQuestions;

class AppLockBinding {
 public:
  AppLockBinding(std::shared_ptr<settings::SettingsStore> settings, ConnectionQuestions& questions);
  ~AppLockBinding();
  AppLockBinding(const AppLockBinding&) = delete;
  AppLockBinding& operator=(const AppLockBinding&) = delete;

  // Follows the lock: stamps the first activity, checks the idle time when it could run out, holds
  // connection questions while locked, and opens what waited once it opens.
  void join(std::shared_ptr<AppLock> lock);
  // False before a lock was joined.
  bool locked() const;
  // The lock's record is being read, or could not be read.
  bool record_unknown() const;
  void on_lock_changed();
  // The idle check of the alarm: locks after "app_lock_idle_minutes" without input.
  void check_idle();
  // Input that comes after the idle time ran out (the machine was left, or asleep) locks
  // rather than starting the idle time again; true when it locked.
  bool lock_overdue_input(BootClock::time_point now);
  // The lock step of LockApp and of the idle check.
  void lock_app();
  // When the idle check runs next; none while no idle lock can come (no lock, no idle
  // time set, the lock off or already locked). No timer wakes an idle window otherwise.
  std::optional<std::chrono::milliseconds> next_idle_check() const;

  // After every change of the lock's state.
  std::function<void()> on_changed;
  // The lock opened: what waited for it opens now.
  std::function<void()> on_opened;
  // The step before locking (the explorers close their find-files windows): true when
  // the lock may go on. None: it may.
  std::function<bool(bool lock_applies, bool lock_busy)> prepare_lock;

 private:
  std::shared_ptr<settings::SettingsStore> settings_;
  ConnectionQuestions& questions_;
  std::shared_ptr<AppLock> lock_;
  std::uint64_t subscription_ = 0;
  void schedule_idle_check();

  BootAlarm idle_;
  std::uint64_t settings_watch_ = 0;
  // "app_lock_idle_minutes" as last set: input reads it without a look at the settings.
  std::uint32_t idle_minutes_ = 0;
};

}  // namespace korvane::workspace
