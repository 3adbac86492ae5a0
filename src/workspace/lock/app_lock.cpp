#include "workspace/lock/app_lock.h"

#include "i18n/i18n.h"
#include "base/executor.h"
#include "base/unicode.h"
#include "ui/dispatcher.h"
#include "workspace/services/keychain_entries.h"

namespace korvane::workspace {
namespace {

std::string text_of(std::string_view key) {
  return i18n::localize(key).toStdString();
}

std::string record_error_text(AppLockRecordError error) {
  switch (error) {
    case AppLockRecordError::UnknownVersion: return text_of("app_lock.record_newer");
    case AppLockRecordError::OutOfMemory:
    case AppLockRecordError::Damaged: break;
  }
  return text_of("app_lock.record_damaged");
}

// What a password request's background job found.
enum class SaveFailure { WrongPassword, Failed, SaveFailed };
struct SaveOutcome {
  std::optional<AppLockRecord> record;  // the record now in force
  SaveFailure failure = SaveFailure::Failed;
  std::string detail;
};

SaveOutcome save_app_lock(PasswordFormMode mode, const std::optional<AppLockRecord>& in_force,
                          const base::SecretString& current, const base::SecretString& next,
                          const std::function<std::expected<void, std::string>(const base::SecretString&)>& write) {
  if (in_force && in_force->enabled() && !verify_app_lock_password(*in_force, current))
    return {std::nullopt, SaveFailure::WrongPassword, {}};
  AppLockRecord record;
  if (mode != PasswordFormMode::Disable) {
    auto verifier = make_app_lock_verifier(next);
    if (!verifier) return {std::nullopt, SaveFailure::Failed, {}};
    record.verifier = std::move(*verifier);
  }
  if (auto saved = write(write_app_lock_record(record)); !saved)
    return {std::nullopt, SaveFailure::SaveFailed, std::move(saved.error())};
  return {std::move(record), SaveFailure::Failed, {}};
}

std::string failure_text(const SaveOutcome& outcome) {
  switch (outcome.failure) {
    case SaveFailure::WrongPassword: return text_of("app_lock.wrong_password");
    case SaveFailure::SaveFailed:
      return i18n::localize("app_lock.save_failed", {{"error", outcome.detail}}).toStdString();
    case SaveFailure::Failed: break;
  }
  // The verifier could not be made: libsodium lacked memory.
  const std::string detail = text_of("app_lock.hash_failed");
  return i18n::localize("app_lock.failed", {{"error", detail}}).toStdString();
}

bool fits(PasswordFormMode mode, bool enabled) {
  return mode == PasswordFormMode::Enable ? !enabled : enabled;
}

std::weak_ptr<AppLock>& app_lock_slot() {
  static std::weak_ptr<AppLock> slot;
  return slot;
}

}  // namespace

AppLockKeychain system_app_lock_keychain() {
  AppLockKeychain keychain;
  keychain.read = []() -> std::expected<std::optional<base::SecretString>, AppLockReadFailure> {
    if (!system_keychain_entries().reachable()) return std::unexpected(AppLockReadFailure{{}, true});
    auto read = read_app_lock_entry();
    if (!read) return std::unexpected(AppLockReadFailure{std::move(read.error()), false});
    return std::move(*read);
  };
  keychain.write = [](const base::SecretString& record) { return write_app_lock_entry(record); };
  return keychain;
}

std::shared_ptr<AppLock> AppLock::create(AppLockKeychain keychain) {
  return std::shared_ptr<AppLock>(new AppLock(std::move(keychain)));
}

void AppLock::begin_load() {
  const std::uint64_t round = ++load_round_;
  entity_.update([](AppLockState& s) {
    s.loading = true;
    s.locked = true;
    s.busy = true;
    s.load_error.reset();
    s.unlock_error.reset();
  });
  std::weak_ptr<AppLock> self = weak_from_this();
  base::Executor::shared().post([self, round, read = keychain_.read] {
    auto result = read();
    ui::post_to_ui([self, round, result = std::move(result)]() mutable {
      auto lock = self.lock();
      // A retry started meanwhile has the last word.
      if (lock && lock->load_round_ == round) lock->finish_load(std::move(result));
    });
  });
}

void AppLock::finish_load(std::expected<std::optional<base::SecretString>, AppLockReadFailure> read) {
  std::optional<std::string> error;
  record_.reset();
  if (!read) {
    if (read.error().no_keychain)
      record_ = AppLockRecord{};
    else
      error = std::move(read.error().text);
  } else {
    auto parsed = parse_app_lock_record(*read ? (**read).view() : std::string_view());
    if (parsed)
      record_ = std::move(*parsed);
    else
      error = record_error_text(parsed.error());
  }
  const bool enabled = record_ && record_->enabled();
  entity_.update([&](AppLockState& s) {
    s.loading = false;
    s.busy = false;
    s.load_error = std::move(error);
    s.enabled = enabled;
    // A lock whose record cannot be read stays shut.
    s.locked = enabled || s.load_error.has_value();
  });
  if (!state().locked) restart_idle();
}

void AppLock::lock() {
  if (!state().applies() || state().busy || state().locked) return;
  entity_.update([](AppLockState& s) {
    s.locked = true;
    s.unlock_error.reset();
  });
}

void AppLock::unlock(base::SecretString password) {
  const AppLockState& now = state();
  if (!now.locked || now.busy || now.loading || now.load_error || !record_) return;
  entity_.update([](AppLockState& s) {
    s.busy = true;
    s.unlock_error.reset();
  });
  std::weak_ptr<AppLock> self = weak_from_this();
  base::Executor::shared().post([self, record = *record_, password = std::move(password)]() mutable {
    const bool right = verify_app_lock_password(record, password);
    password.clear();
    ui::post_to_ui([self, right] {
      auto lock = self.lock();
      if (!lock) return;
      lock->entity_.update([right](AppLockState& s) {
        s.busy = false;
        if (right)
          s.locked = false;
        else
          s.unlock_error = text_of("app_lock.wrong_password");
      });
      if (right) lock->restart_idle();
    });
  });
}

std::optional<std::string> AppLock::submit_password_request(PasswordFormMode mode, base::SecretString current,
                                                            base::SecretString next,
                                                            std::function<void(std::optional<std::string>)> done) {
  const AppLockState& now = state();
  if (now.busy || now.loading || now.load_error || now.locked || !record_ || !fits(mode, record_->enabled()))
    return text_of("app_lock.unavailable");
  if (mode != PasswordFormMode::Disable && base::count_chars(next.view()) < 8) return text_of("app_lock.too_short");
  entity_.update([](AppLockState& s) { s.busy = true; });
  std::weak_ptr<AppLock> self = weak_from_this();
  base::Executor::shared().post([self, mode, in_force = *record_, current = std::move(current), next = std::move(next),
                                 write = keychain_.write, done = std::move(done)]() mutable {
    auto outcome = save_app_lock(mode, in_force, current, next, write);
    current.clear();
    next.clear();
    ui::post_to_ui([self, outcome = std::move(outcome), done = std::move(done)]() mutable {
      auto lock = self.lock();
      if (!lock) return;
      std::optional<std::string> error;
      if (outcome.record)
        lock->record_ = std::move(outcome.record);
      else
        error = failure_text(outcome);
      const bool enabled = lock->record_->enabled();
      lock->entity_.update([&](AppLockState& s) {
        s.busy = false;
        if (error) return;
        s.enabled = enabled;
        s.locked = false;
      });
      if (!error) lock->restart_idle();
      if (done) done(std::move(error));
    });
  });
  return std::nullopt;
}

bool AppLock::stamp_activity(Clock::time_point now) {
  if (state().locked) return false;
  if (locks_overdue_input && locks_overdue_input(now)) return true;
  last_activity_ = now;
  return false;
}

void AppLock::restart_idle(Clock::time_point now) {
  if (!state().locked) last_activity_ = now;
}

void set_app_lock(std::shared_ptr<AppLock> lock) {
  app_lock_slot() = lock;
}

std::shared_ptr<AppLock> app_lock() {
  return app_lock_slot().lock();
}

bool app_is_locked() {
  auto lock = app_lock();
  return lock && lock->state().locked;
}

bool idle_lock_due(std::uint32_t idle_minutes, const AppLockState& state,
                   std::optional<AppLock::Clock::time_point> last_activity, AppLock::Clock::time_point now) {
  if (idle_minutes == 0 || !state.applies() || state.locked || state.busy || !last_activity) return false;
  const auto idle = now > *last_activity ? std::chrono::duration_cast<std::chrono::seconds>(now - *last_activity)
                                         : std::chrono::seconds(0);
  return idle.count() >= static_cast<std::int64_t>(idle_minutes) * 60;
}

}  // namespace korvane::workspace
