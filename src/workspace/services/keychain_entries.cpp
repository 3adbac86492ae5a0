#include "workspace/services/keychain_entries.h"

#include <utility>

#include "base/executor.h"
#include "credential/keychain_error_text.h"
#include "keychain/call_watch.h"

namespace korvane::workspace {
namespace {

std::string described(const keychain::KeychainFailure& failure) {
  return credential::describe_keychain_error(failure.operation, failure.error);
}

// Whatever the set-up met, the user is told that there is no keychain to open.
std::string no_keychain() {
  return described(
      {keychain::KeychainOperation::Open, keychain::keychain_error(keychain::KeychainError::Kind::NoStore)});
}

}  // namespace

KeychainEntries::KeychainEntries(SetUp set_up, std::chrono::milliseconds patience,
                                 std::chrono::milliseconds prompt_patience)
    : set_up_(std::move(set_up)), patience_(patience), prompt_patience_(prompt_patience) {
  if (!set_up_) set_up_ = [this] { return store_.reach(); };
}

KeychainEntries::Found KeychainEntries::ready() {
  const auto due = std::chrono::steady_clock::now() + patience_;
  std::unique_lock lock(mutex_);
  if (setting_up_) {
    // Another thread's set-up answers this call too, when it ends in time.
    if (!set_up_ended_.wait_until(lock, due, [this] { return !setting_up_; })) return Found::Silent;
    return found_;
  }
  // A keychain once found is kept; a missing one is looked for again on the next call, so
  // that a Retry sees a Secret Service that has come back.
  if (found_ == Found::Yes) return Found::Yes;
  setting_up_ = true;
  lock.unlock();
  // The set-up runs outside the lock, so that a thread that comes meanwhile waits no longer
  // than its own patience.
  const Found found = set_up_within_patience();
  lock.lock();
  setting_up_ = false;
  found_ = found;
  lock.unlock();
  set_up_ended_.notify_all();
  return found;
}

KeychainEntries::Found KeychainEntries::set_up_within_patience() {
  keychain::CallWatch watch(store_, patience_);
  const bool done = set_up_().has_value();
  const bool given_up = watch.end();
  if (done) return Found::Yes;
  return given_up ? Found::Silent : Found::No;
}

bool KeychainEntries::found() {
  std::lock_guard lock(mutex_);
  return found_ == Found::Yes;
}

std::expected<std::optional<base::SecretString>, std::string> KeychainEntries::read(const std::string& entry) {
  const Found found = ready();
  if (found == Found::Silent)
    return std::unexpected(keychain_silent_text(keychain::KeychainOperation::Read, patience_));
  if (found == Found::No) return std::unexpected(no_keychain());
  auto text = store_.read_entry(entry);
  if (!text) return std::unexpected(described(text.error()));
  return std::move(*text);
}

std::expected<void, std::string> KeychainEntries::write(const std::string& entry, const base::SecretString& text) {
  // The set-up is bounded on its own; only a keychain set up can take the write.
  const Found found = ready();
  if (found == Found::Silent)
    return std::unexpected(keychain_silent_text(keychain::KeychainOperation::Write, patience_));
  if (found == Found::No) return std::unexpected(no_keychain());
  const auto patience = patience_for(store_, patience_, prompt_patience_, [&] {
    return store_.entry_would_prompt(keychain::KeychainOperation::Write, entry);
  });
  if (!patience) return std::unexpected(keychain_silent_text(keychain::KeychainOperation::Write, patience_));
  auto write = [&]() -> std::expected<void, std::string> {
    auto written = store_.write_entry(entry, text);
    if (!written) return std::unexpected(described(written.error()));
    return {};
  };
  // The look never prompts.
  auto read_back = [&]() -> std::expected<std::optional<base::SecretString>, std::string> {
    auto now = store_.read_entry(entry, keychain::SecretServiceStore::Unlock::Never);
    if (!now) return std::unexpected(described(now.error()));
    return std::move(*now);
  };
  return change_within_patience(store_, keychain::KeychainOperation::Write, *patience, read_back_patience(patience_),
                                write, read_back, &text);
}

KeychainEntries& system_keychain_entries() {
  static auto* const entries = new KeychainEntries;
  return *entries;
}

void end_system_keychain_calls() {
  system_keychain_entries().cancel_calls();
}

void warm_up_system_keychain() {
  base::Executor::shared().post([] { (void)system_keychain_entries().reachable(); });
}

std::expected<void, std::string> write_app_lock_entry(const base::SecretString& record) {
  return system_keychain_entries().write(kAppLockEntry, record);
}

}  // namespace korvane::workspace
