#include "workspace/lock/app_lock.h"

#include <system_error>
#include <utility>

#include "base/atomic_file.h"
#include "base/executor.h"
#include "base/unicode.h"
#include "i18n/i18n.h"
#include "keychain/keychain_error.h"
#include "ui/dispatcher.h"
#include "workspace/lock/early_read.h"
#include "workspace/services/keychain_entries.h"
#include "workspace/services/keychain_patience.h"

namespace korvane::workspace {
namespace {

std::string text_of(std::string_view key) {
  return i18n::localize(key).toStdString();
}

// A failed read of the record, said in the user's language before the store's own text.
std::string read_failed_text(std::string_view cause) {
  return i18n::localize("app_lock.read_failed", {{"error", std::string(cause)}}).toStdString();
}

std::string record_error_text(AppLockRecordError error) {
  switch (error) {
    case AppLockRecordError::UnknownVersion: return text_of("app_lock.record_newer");
    case AppLockRecordError::UnknownVerifierVersion: return text_of("app_lock.verifier_newer");
    case AppLockRecordError::OutOfMemory:
    case AppLockRecordError::Damaged: break;
  }
  return text_of("app_lock.record_damaged");
}

bool marker_present(const std::optional<std::filesystem::path>& marker) {
  std::error_code ec;
  // A marker that cannot be looked at counts as there: the lock stays shut.
  return marker && (std::filesystem::exists(*marker, ec) || ec);
}

std::expected<void, std::string> set_marker(const std::optional<std::filesystem::path>& marker) {
  if (!marker) return {};
  if (auto made = base::create_private_dirs(marker->parent_path()); !made) return std::unexpected(made.error().message);
  if (auto written = base::write_file_atomically(*marker, "on\n"); !written)
    return std::unexpected(written.error().message);
  return {};
}

void clear_marker(const std::optional<std::filesystem::path>& marker) {
  std::error_code ec;
  if (marker) std::filesystem::remove(*marker, ec);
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
                          const AppLockKeychain& keychain) {
  if (in_force && in_force->enabled() && !verify_app_lock_password(*in_force, current))
    return {std::nullopt, SaveFailure::WrongPassword, {}};
  AppLockRecord record;
  if (mode != PasswordFormMode::Disable) {
    auto verifier = make_app_lock_verifier(next);
    if (!verifier) return {std::nullopt, SaveFailure::Failed, {}};
    record.verifier = std::move(*verifier);
    // Write the marker before the record, so that a record that says the lock is on never
    // stands without its marker.
    if (auto marked = set_marker(keychain.marker); !marked)
      return {std::nullopt, SaveFailure::SaveFailed, std::move(marked.error())};
  }
  if (auto saved = keychain.write(write_app_lock_record(record)); !saved) {
    if (!in_force || !in_force->enabled()) clear_marker(keychain.marker);
    return {std::nullopt, SaveFailure::SaveFailed, std::move(saved.error())};
  }
  if (!record.enabled()) clear_marker(keychain.marker);
  return {std::move(record), SaveFailure::Failed, {}};
}

// After a right password: a record in the first form is written anew in the current one.
std::optional<AppLockRecord> rewritten(const AppLockRecord& record, const base::SecretString& password,
                                       const AppLockKeychain& keychain) {
  if (!record.outdated || !record.enabled()) return std::nullopt;
  auto verifier = make_app_lock_verifier(password);
  if (!verifier) return std::nullopt;
  AppLockRecord current;
  current.verifier = std::move(*verifier);
  if (!set_marker(keychain.marker) || !keychain.write(write_app_lock_record(current))) return std::nullopt;
  return current;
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

AppLockRead read_system_record() {
  auto& entries = system_keychain_entries();
  auto read = entries.read(kAppLockEntry);
  // No keychain (none found, or none answered in time) is told apart from a failed read.
  if (!read) return std::unexpected(AppLockReadFailure{std::move(read.error()), !entries.found()});
  return std::move(*read);
}

// The early read's answer unless it failed where the failure is shown: its text was written
// before the program's language was set, so the record is read again and the failure told
// in it. No keychain and no marker shows nothing (the lock is off), and is kept.
std::optional<AppLockRead> worth_using(std::optional<AppLockRead> early, const std::filesystem::path& marker) {
  if (!early || early->has_value()) return early;
  if (early->error().no_keychain && !marker_present(marker)) return early;
  return std::nullopt;
}

std::weak_ptr<AppLock>& app_lock_slot() {
  static std::weak_ptr<AppLock> slot;
  return slot;
}

}  // namespace

AppLockKeychain system_app_lock_keychain(const std::filesystem::path& data_dir) {
  AppLockKeychain keychain;
  keychain.marker = data_dir / "app-lock-on";
  keychain.read = [marker = *keychain.marker]() -> AppLockRead {
    if (auto early = worth_using(take_early_read(), marker)) return std::move(*early);
    return read_system_record();
  };
  keychain.answered = [marker = *keychain.marker] { return worth_using(take_finished_early_read(), marker); };
  keychain.write = [](const base::SecretString& record) { return write_app_lock_entry(record); };
  return keychain;
}

void read_app_lock_record_early() {
  begin_early_read(read_system_record);
}

std::shared_ptr<AppLock> AppLock::create(AppLockKeychain keychain) {
  return std::shared_ptr<AppLock>(new AppLock(std::move(keychain)));
}

void AppLock::begin_load() {
  const std::uint64_t round = ++load_round_;
  timed_out_ = false;
  late_read_.reset();
  entity_.update([](AppLockState& s) {
    s.loading = true;
    s.locked = true;
    s.busy = true;
    s.load_error.reset();
    s.stranded_marker.reset();
    s.unlock_error.reset();
  });
  std::weak_ptr<AppLock> self = weak_from_this();
  // A keychain that never answers (a session bus that is starting, a keyring that hangs)
  // is given a few seconds, then counts as none.
  const auto patience = static_cast<int>(keychain_.patience.count());
  ui::post_to_ui_after(patience, [self, round, patience = keychain_.patience] {
    auto lock = self.lock();
    if (!lock || lock->load_round_ != round || !lock->state().loading) return;
    lock->finish_load(
        std::unexpected(AppLockReadFailure{keychain_silent_text(keychain::KeychainOperation::Read, patience), true}));
    lock->timed_out_ = true;
  });
  // The read still running answers this round too.
  if (reading_) return;
  reading_ = true;
  // An answer read before the lock was made is applied at once: the window's first frame is
  // then what the record allows, not the loading state for a moment.
  if (auto answer = keychain_.answered ? keychain_.answered() : std::nullopt) return read_arrived(std::move(*answer));
  base::Executor::shared().post([self, read = keychain_.read] {
    auto result = read();
    ui::post_to_ui([self, result = std::move(result)]() mutable {
      if (auto lock = self.lock()) lock->read_arrived(std::move(result));
    });
  });
}

void AppLock::read_arrived(std::expected<std::optional<base::SecretString>, AppLockReadFailure> read) {
  reading_ = false;
  if (state().loading) return finish_load(std::move(read));
  // After a time-out the answer still counts: a record that says on shuts a lock taken as
  // off, and "Load failed" moves on by itself once the keychain has spoken.
  if (!timed_out_) return;
  // While the user's change is being saved the answer waits for it: a record written by
  // the change is newer than what the read found, a change that failed left the keychain
  // as the read found it.
  if (state().busy)
    late_read_ = std::move(read);
  else
    finish_load(std::move(read));
}

void AppLock::finish_load(std::expected<std::optional<base::SecretString>, AppLockReadFailure> read) {
  std::optional<std::string> error;
  std::optional<std::filesystem::path> stranded;
  timed_out_ = false;
  record_.reset();
  const bool marked = marker_present(keychain_.marker);
  if (!read) {
    // No keychain and no marker: the lock was never turned on here.
    if (read.error().no_keychain && !marked)
      record_ = AppLockRecord{};
    else
      error = read_failed_text(read.error().text);
  } else if (!*read && marked) {
    error = read_failed_text(text_of("app_lock.record_missing"));
    stranded = keychain_.marker;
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
    s.stranded_marker = std::move(stranded);
    s.enabled = enabled;
    // A lock whose record cannot be read stays shut.
    s.locked = enabled || s.load_error.has_value();
  });
  if (record_ && read) settle_marker_and_form();
  if (!state().locked) restart_idle();
}

void AppLock::settle_marker_and_form() {
  if (record_->enabled()) {
    // The lock was turned on by a version that kept no marker; the marker is written now
    // and stands from here on.
    if (!marker_present(keychain_.marker)) (void)set_marker(keychain_.marker);
    return;
  }
  clear_marker(keychain_.marker);
  if (!record_->outdated || !keychain_.write) return;
  record_->outdated = false;
  base::Executor::shared().post([write = keychain_.write] { (void)write(write_app_lock_record(AppLockRecord{})); });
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
  base::Executor::shared().post(
      [self, record = *record_, password = std::move(password), keychain = keychain_]() mutable {
        const bool right = verify_app_lock_password(record, password);
        auto current = right ? rewritten(record, password, keychain) : std::nullopt;
        password.clear();
        ui::post_to_ui([self, right, current = std::move(current)]() mutable {
          auto lock = self.lock();
          if (!lock) return;
          if (current) lock->record_ = std::move(current);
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
                                 keychain = keychain_, done = std::move(done)]() mutable {
    auto outcome = save_app_lock(mode, in_force, current, next, keychain);
    current.clear();
    next.clear();
    ui::post_to_ui([self, outcome = std::move(outcome), done = std::move(done)]() mutable {
      auto lock = self.lock();
      if (!lock) return;
      std::optional<std::string> error;
      if (outcome.record) {
        lock->record_ = std::move(outcome.record);
        // This was written after the read that ran out of time, so what that read finds is
        // older.
        lock->timed_out_ = false;
        lock->late_read_.reset();
      } else {
        error = failure_text(outcome);
      }
      const bool enabled = lock->record_->enabled();
      lock->entity_.update([&](AppLockState& s) {
        s.busy = false;
        if (error) return;
        s.enabled = enabled;
        s.locked = false;
      });
      if (!error) lock->restart_idle();
      // Nothing was written: the late answer tells what the keychain holds (a lock that
      // was on before shuts now).
      if (auto late = std::exchange(lock->late_read_, std::nullopt)) lock->finish_load(std::move(*late));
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

bool idle_lock_due(std::uint32_t idle_minutes, const AppLockState& state,
                   std::optional<AppLock::Clock::time_point> last_activity, AppLock::Clock::time_point now) {
  if (idle_minutes == 0 || !state.applies() || state.locked || state.busy || !last_activity) return false;
  const auto idle = now > *last_activity ? std::chrono::duration_cast<std::chrono::seconds>(now - *last_activity)
                                         : std::chrono::seconds(0);
  return idle.count() >= static_cast<std::int64_t>(idle_minutes) * 60;
}

}  // namespace korvane::workspace
