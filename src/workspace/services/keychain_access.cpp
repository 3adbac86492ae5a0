#include "workspace/services/keychain_access.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/thread_name.h"
#include "credential/keychain_error_text.h"
#include "i18n/i18n.h"
#include "keychain/keychain_error.h"
#include "ui/dispatcher.h"

namespace korvane::workspace {

std::shared_ptr<KeychainAccess> KeychainAccess::start(Probe probe, std::function<void(bool)> on_settled,
                                                      std::chrono::milliseconds wait,
                                                      std::chrono::milliseconds patience) {
  std::shared_ptr<KeychainAccess> access(new KeychainAccess(wait, patience));
  // Detached: a keyring that never answers must not hold up the program's end.
  std::thread([access, probe = std::move(probe), on_settled = std::move(on_settled)] {
    base::set_thread_name("keychain");
    auto store = probe ? probe() : nullptr;
    const bool found = store != nullptr;
    access->settle(std::move(store));
    if (on_settled) on_settled(found);
  }).detach();
  return access;
}

void KeychainAccess::settle(std::shared_ptr<keychain::CredentialStore> store) {
  {
    std::lock_guard lock(mutex_);
    store_ = std::move(store);
    settled_ = true;
  }
  ready_.notify_all();
}

std::optional<std::shared_ptr<keychain::CredentialStore>> KeychainAccess::wait_for_store() const {
  std::unique_lock lock(mutex_);
  // The window never waits for the keychain.
  const auto wait = ui::on_ui_thread() ? std::chrono::milliseconds(0) : wait_;
  if (!ready_.wait_for(lock, wait, [this] { return settled_; })) return std::nullopt;
  return store_;
}

namespace {

// One call's watch: the UI thread's timer gives up on it unless it ended first.
struct Watch {
  std::mutex mutex;
  bool ended = false;
  bool given_up = false;
};

// As the app lock's read of its record: a timer on the UI thread gives up on a keychain
// that stays silent. Here it also cancels the call, which dismisses the prompt a write may
// wait on: what is reported "not saved" is not saved once the user answers that prompt.
// A call whose answer came first keeps it.
template <class Call>
auto bounded(const std::shared_ptr<keychain::CredentialStore>& store, std::chrono::milliseconds patience, Call call)
    -> decltype(call()) {
  // The UI thread's own calls cannot be watched from it; they are few and short.
  if (ui::on_ui_thread()) return call();
  auto watch = std::make_shared<Watch>();
  // Only this call is given up, not the others on the store (a key read beside a hosts
  // write). The watch stays locked while cancelling: the caller's thread cannot end this
  // call and begin another meanwhile, so what runs on it is still this call.
  ui::post_to_ui_after(static_cast<int>(patience.count()), [watch, caller = std::this_thread::get_id(),
                                                            weak = std::weak_ptr<keychain::CredentialStore>(store)] {
    std::lock_guard lock(watch->mutex);
    if (watch->ended) return;
    watch->given_up = true;
    if (auto alive = weak.lock()) alive->cancel_calls_of(caller);
  });
  auto result = call();
  std::lock_guard lock(watch->mutex);
  watch->ended = true;
  if (watch->given_up && !result) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(patience).count();
    result = decltype(result)(
        std::unexpect,
        i18n::localize("app_lock.keychain_silent", {{"seconds", std::to_string(seconds)}}).toStdString());
  }
  return result;
}

}  // namespace

void KeychainAccess::cancel_calls_of(std::thread::id caller) {
  auto store = wait_for_store();
  if (store && *store) (*store)->cancel_calls_of(caller);
}

bool KeychainAccess::settled() const {
  std::lock_guard lock(mutex_);
  return settled_;
}

std::expected<std::optional<base::SecretString>, std::string> KeychainAccess::get(const keychain::SecretId& id) {
  auto store = wait_for_store();
  if (!store) return std::unexpected(std::string(kKeychainNotYet));
  if (!*store) return std::optional<base::SecretString>{};
  return bounded(*store, patience_, [&] { return (*store)->get(id); });
}

std::expected<void, std::string> KeychainAccess::store(const keychain::SecretId& id, const base::SecretString& text) {
  auto store = wait_for_store();
  if (!store) return std::unexpected(std::string(kKeychainNotYet));
  if (!*store)
    return std::unexpected(keychain::failure_text(
        {keychain::KeychainOperation::Open, keychain::keychain_error(keychain::KeychainError::Kind::NoStore)}));
  return bounded(*store, patience_, [&] { return (*store)->store(id, text); });
}

std::expected<void, std::string> KeychainAccess::forget(const keychain::SecretId& id) {
  auto store = wait_for_store();
  if (!store) return std::unexpected(std::string(kKeychainNotYet));
  if (!*store) return {};  // nothing can be kept, so nothing is left to delete
  return bounded(*store, patience_, [&] { return (*store)->forget(id); });
}

bool KeychainAccess::available() const {
  std::lock_guard lock(mutex_);
  return settled_ && store_ != nullptr;
}

bool KeychainAccess::prepare_read() const {
  auto store = wait_for_store();
  return store && *store && (*store)->prepare_read();
}

std::shared_ptr<KeychainAccess> open_secret_store(std::function<void()> on_missing, std::function<void()> on_settled) {
  credential::install_keychain_texts();
  auto probe = []() -> std::shared_ptr<keychain::CredentialStore> {
    auto store = keychain::new_secret_service_store();
    return store->available() ? store : nullptr;
  };
  auto settled = [on_missing = std::move(on_missing), on_settled = std::move(on_settled)](bool found) {
    if (!found && on_missing) ui::post_to_ui(on_missing);
    if (on_settled) ui::post_to_ui(on_settled);
  };
  return KeychainAccess::start(std::move(probe), std::move(settled));
}

}  // namespace korvane::workspace
