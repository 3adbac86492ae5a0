#pragma once

// The app lock: whether the window shows the workspace or the unlock screen. The record
// (a verifier of the password) is read from the system keychain in the background; until
// it is read, and when reading it failed, the app counts as locked. Checking a password
// runs in the background too (it is slow on purpose). UI thread only.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/secure.h"
#include "ui/entity.h"
#include "workspace/lock/app_lock_record.h"
#include "workspace/lock/idle_clock.h"
#include "workspace/services/keychain_patience.h"

namespace korvane::workspace {

// The requests of the password dialogs; the numbers are fixed.
enum class PasswordFormMode : std::uint8_t { Enable = 0, Change = 1, Disable = 2 };

struct AppLockState {
  bool enabled = false;  // a password is set
  bool loading = true;   // the record is being read
  std::optional<std::string> load_error;
  // The record is gone from the keychain (a keyring reset) while this marker file says the
  // lock was on: it stays shut, and removing this file is how the user gets back in.
  std::optional<std::filesystem::path> stranded_marker;
  bool locked = true;
  bool busy = false;  // reading, checking or saving
  // The last unlock was refused: why, in the current language.
  std::optional<std::string> unlock_error;

  // Whether the lock is in force at all.
  bool applies() const { return enabled || loading || load_error.has_value(); }
};

// What the lock reads its record through. A failure with `no_keychain` says that there is
// no keychain at all (or none answered in time): the lock is off unless the marker says
// it was turned on.
struct AppLockReadFailure {
  std::string text;
  bool no_keychain = false;
};
// The record's text (none: no record), or why it could not be read.
using AppLockRead = std::expected<std::optional<base::SecretString>, AppLockReadFailure>;
struct AppLockKeychain {
  std::function<AppLockRead()> read;
  std::function<std::expected<void, std::string>(const base::SecretString&)> write;
  // A file that stands while the lock is on, beside the record: hiding the keychain (no
  // session bus, the keyring stopped, the entry deleted) then fails the read instead of
  // turning the lock off. None: only the record counts.
  std::optional<std::filesystem::path> marker;
  // How long a read may take before it counts as no keychain answering.
  std::chrono::milliseconds patience{kKeychainPatience};
  // A read's answer that is there already, taken once and applied within `begin_load`;
  // none: `read` runs in the background.
  std::function<std::optional<AppLockRead>()> answered;
};

// The "app-lock" entry of the system keychain, with its marker "app-lock-on" in `data_dir`.
// Its first read takes the answer of `read_app_lock_record_early` when that was begun.
AppLockKeychain system_app_lock_keychain(const std::filesystem::path& data_dir);

// Begins reading that entry in the background at once, so that the read overlaps the rest
// of the start instead of beginning when the window's content is made.
void read_app_lock_record_early();

class AppLock : public std::enable_shared_from_this<AppLock> {
 public:
  // Counts suspended time: sleep is idle time too.
  using Clock = BootClock;
  static std::shared_ptr<AppLock> create(AppLockKeychain keychain);

  const AppLockState& state() const { return entity_.read(); }
  ui::Entity<AppLockState>& entity() { return entity_; }

  // Locked and loading until the record is read on a background task, or settled at once
  // by an answer that is there already; also the retry.
  void begin_load();
  // Locks when the lock applies and nothing runs (the last step of the lock action).
  void lock();
  // Checks the password in the background; opens or says why not. Ignored while busy.
  void unlock(base::SecretString password);

  // Turns the lock on, changes its password or turns it off: the current password is
  // checked, a new verifier made and the record written, all in the background. A refusal
  // text comes back at once and nothing starts; otherwise `done` gets, on the UI thread,
  // nothing (success: the lock stays open) or the failure's text, and is dropped when the
  // lock is gone. Both passwords are taken and wiped.
  std::optional<std::string> submit_password_request(PasswordFormMode mode, base::SecretString current,
                                                     base::SecretString next,
                                                     std::function<void(std::optional<std::string>)> done);

  // User input while open; the idle check reads it. Cheap: nothing is notified. Input
  // that `locks_overdue_input` takes (it came after the idle time ran out) locks instead,
  // and the answer is true: the input must not reach the hidden workspace.
  bool stamp_activity(Clock::time_point now = Clock::now());
  // The idle time starts afresh while open: the workspace came, the lock opened.
  void restart_idle(Clock::time_point now = Clock::now());
  std::optional<Clock::time_point> last_activity() const { return last_activity_; }
  // Set by the window: true when input at `now` came too late and it locked instead.
  std::function<bool(Clock::time_point now)> locks_overdue_input;

 private:
  explicit AppLock(AppLockKeychain keychain) : keychain_(std::move(keychain)) {}
  void finish_load(std::expected<std::optional<base::SecretString>, AppLockReadFailure> read);
  void read_arrived(std::expected<std::optional<base::SecretString>, AppLockReadFailure> read);
  // The marker and the record agree once the record has been read; a record in the first
  // form that says off is written in the current one.
  void settle_marker_and_form();

  AppLockKeychain keychain_;
  ui::Entity<AppLockState> entity_;
  std::optional<AppLockRecord> record_;
  std::optional<Clock::time_point> last_activity_;
  std::uint64_t load_round_ = 0;
  // A read runs in the background; a retry meanwhile waits for it rather than start another.
  bool reading_ = false;
  // The read ran out of time (the lock taken as off, or shut with "Load failed"): what it
  // finds later still counts, until a change of the user's is written.
  bool timed_out_ = false;
  // A late answer that came while a change was being saved; it counts only if the change
  // fails.
  std::optional<std::expected<std::optional<base::SecretString>, AppLockReadFailure>> late_read_;
};

// The application-wide lock (the shell sets it); none in a program without a shell.
void set_app_lock(std::shared_ptr<AppLock> lock);
std::shared_ptr<AppLock> app_lock();

// The idle check: the lock is due when it applies, is open and idle, and at least
// `idle_minutes` whole minutes have passed since the last activity (0: never).
bool idle_lock_due(std::uint32_t idle_minutes, const AppLockState& state,
                   std::optional<AppLock::Clock::time_point> last_activity, AppLock::Clock::time_point now);

}  // namespace korvane::workspace
