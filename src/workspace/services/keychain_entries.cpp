#include "workspace/services/keychain_entries.h"

#include "base/executor.h"
#include "credential/keychain_error_text.h"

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

KeychainEntries::KeychainEntries(SetUp set_up, std::chrono::milliseconds patience)
    : set_up_(std::move(set_up)), patience_(patience) {
  if (!set_up_) set_up_ = [this] { return store_.reach(); };
}

bool KeychainEntries::ready() {
  std::lock_guard lock(mutex_);
  // A keychain once found is kept; a missing one is looked for again on the next call, so
  // that a Retry sees a Secret Service that has come back.
  if (!ready_) ready_ = set_up_().has_value();
  return ready_;
}

std::expected<std::optional<base::SecretString>, std::string> KeychainEntries::read(const std::string& entry) {
  if (!ready()) return std::unexpected(no_keychain());
  auto text = store_.read_entry(entry);
  if (!text) return std::unexpected(described(text.error()));
  return std::move(*text);
}

std::expected<void, std::string> KeychainEntries::write(const std::string& entry, const base::SecretString& text) {
  auto write = [&]() -> std::expected<void, std::string> {
    if (!ready()) return std::unexpected(no_keychain());
    auto written = store_.write_entry(entry, text);
    if (!written) return std::unexpected(described(written.error()));
    return {};
  };
  return change_within_patience(
      store_, patience_, write, [&] { return read(entry); }, &text);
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

std::expected<std::optional<base::SecretString>, std::string> read_app_lock_entry() {
  return system_keychain_entries().read(kAppLockEntry);
}

std::expected<void, std::string> write_app_lock_entry(const base::SecretString& record) {
  return system_keychain_entries().write(kAppLockEntry, record);
}

}  // namespace korvane::workspace
