// The workspace's side of the app lock: the idle watch, the lock step and what happens
// when the lock opens again.
#include <QPointer>
#include <QTimer>

#include "settings/store.h"
#include "workspace/lock/app_lock.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {

void Workspace::join_app_lock(std::shared_ptr<AppLock> lock) {
  lock_ = std::move(lock);
  std::weak_ptr<AppLock> weak = lock_;
  app_is_locked = [weak] {
    auto lock = weak.lock();
    return lock && lock->state().locked;
  };
  // Questions wait behind the lock as they wait behind a dialog.
  questions_->blocked = [weak, before = std::move(questions_->blocked)] {
    auto lock = weak.lock();
    return (lock && lock->state().locked) || (before && before());
  };
  lock_->stamp_activity();
  auto* idle = new QTimer(this);
  idle->setInterval(1000);
  connect(idle, &QTimer::timeout, this, [this] { check_idle_lock(); });
  idle->start();
  QPointer<Workspace> self(this);
  lock_subscription_ = lock_->entity().observe([self](const AppLockState&) {
    if (self) self->on_app_lock_changed();
  });
}

void Workspace::on_app_lock_changed() {
  if (refresh_cli_server) refresh_cli_server();
  if (!lock_ || lock_->state().locked) return;
  // Opened in arrival order; a request that fails now shows its notice now.
  for (auto& link : std::exchange(pending_launches_, {})) open_launch_link(std::move(link));
  if (!queued_folders_.empty()) open_folder_terminals({});
}

void Workspace::check_idle_lock() {
  if (!lock_) return;
  const auto minutes = settings::settings_snapshot(*parts_.settings)->app_lock_idle_minutes;
  if (idle_lock_due(minutes, lock_->state(), lock_->last_activity(), AppLock::Clock::now())) lock_app();
}

void Workspace::lock_app() {
  if (!lock_) return;
  // Explorers close their find-files windows first (their own windows would stay usable
  // over the unlock screen).
  const AppLockState& state = lock_->state();
  if (!apply_lock_to_explorers(state.applies(), state.busy)) return;
  lock_->lock();
}

}  // namespace korvane::workspace
