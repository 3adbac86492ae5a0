/*
 * Puts a keychain store that is set up on a detached thread behind the same interface as the store
 * itself. settle() publishes the result once under the mutex; a call that needs the store waits
 * for that, then works on its own shared pointer with the mutex released, so that a cancel from
 * another thread can get through. Reads, writes and deletions first find out whether the user will
 * be prompted, which picks their time limit. Three states have to be told apart throughout: still
 * being set up, settled without a keychain, and settled with one.
 */
#include "workspace/services/keychain_access.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/thread_name.h"
#include "credential/keychain_error_text.h"
#include "keychain/call_watch.h"
#include "keychain/keychain_error.h"
#include "ui/dispatcher.h"

namespace korvane::workspace {

std::shared_ptr<KeychainAccess> KeychainAccess::start(Probe probe, std::function<void(bool)> on_settled,
                                                      std::chrono::milliseconds wait,
                                                      std::chrono::milliseconds patience,
                                                      std::chrono::milliseconds prompt_patience) {
  // Uses plain new because the constructor is private and std::make_shared could not reach it.
  std::shared_ptr<KeychainAccess> access(new KeychainAccess(wait, patience, prompt_patience));
  // The set-up thread is detached, because a keyring that never answers must not hold up
  // the program's end. It shares the access object and holds its callbacks by value.
  std::thread([access, probe = std::move(probe), on_settled = std::move(on_settled)] {
    base::set_thread_name("keychain");
    auto store = probe ? probe() : nullptr;
    const bool found = store != nullptr;
    // `found` is taken first, as the move leaves `store` null. Settling comes before the callback,
    // so on_settled already sees the final state and the waiting hooks have run.
    access->settle(std::move(store));
    if (on_settled) on_settled(found);
  }).detach();
  return access;
}

void KeychainAccess::settle(std::shared_ptr<keychain::CredentialStore> store) {
  std::vector<std::function<void()>> hooks;
  bool found = false;
  {
    std::lock_guard lock(mutex_);
    store_ = std::move(store);
    settled_ = true;
    found = store_ != nullptr;
    // The hooks are taken out under the lock but run after it is released: one that calls back
    // into this object would otherwise lock the same mutex twice. Without a keychain they are
    // dropped uncalled.
    hooks = std::exchange(when_available_, {});
  }
  ready_.notify_all();
  if (found)
    for (auto& hook : hooks) hook();
}

void KeychainAccess::when_available(std::function<void()> hook) {
  {
    std::lock_guard lock(mutex_);
    // Checked under the lock that settle() holds while it empties the list. A hook is therefore
    // either queued in time to be run or finds the set-up ended; it cannot fall between the two.
    if (!settled_) {
      when_available_.push_back(std::move(hook));
      return;
    }
    if (!store_) return;
  }
  hook();
}

// The result has two layers: an empty optional means the set-up has not ended in time, a null
// pointer inside means it ended without a keychain. Callers test them in that order.
std::optional<std::shared_ptr<keychain::CredentialStore>> KeychainAccess::wait_for_store() const {
  std::unique_lock lock(mutex_);
  // The window never waits for the keychain.
  const auto wait = ui::on_ui_thread() ? std::chrono::milliseconds(0) : wait_;
  // The predicate is checked even with a wait of zero, so the UI thread still gets a store that is
  // already set up.
  if (!ready_.wait_for(lock, wait, [this] { return settled_; })) return std::nullopt;
  return store_;
}

void KeychainAccess::cancel_calls_of(std::thread::id caller) {
  // No wait: a call runs only once the store is set up, and the watcher must not stall.
  std::shared_ptr<keychain::CredentialStore> store;
  {
    std::lock_guard lock(mutex_);
    store = store_;
  }
  if (store) store->cancel_calls_of(caller);
}

bool KeychainAccess::would_prompt(keychain::KeychainOperation operation, const keychain::SecretId& id) const {
  auto store = wait_for_store();
  if (!store || !*store) return false;
  // Lives until the return value has been computed, so it spans the whole call below.
  const keychain::CallWatch watch(**store, patience_);
  return (*store)->would_prompt(operation, id);
}

std::optional<std::chrono::milliseconds> KeychainAccess::patience_of(keychain::CredentialStore& store,
                                                                     keychain::KeychainOperation operation,
                                                                     const keychain::SecretId& id) const {
  // Asks the store directly, since the would_prompt() above also answers false when there is no
  // store to ask.
  return patience_for(store, patience_, prompt_patience_, [&] { return store.would_prompt(operation, id); });
}

std::expected<std::optional<base::SecretString>, std::string> KeychainAccess::get(const keychain::SecretId& id) {
  auto store = wait_for_store();
  if (!store) return std::unexpected(keychain_not_yet_text());
  // Without a keychain a read succeeds and finds nothing, whereas store() below fails, because a
  // secret that was not kept must not pass as saved.
  if (!*store) return std::optional<base::SecretString>{};
  const auto patience = patience_of(**store, keychain::KeychainOperation::Read, id);
  // The text names patience_ because no limit was chosen for the read: the question about the
  // prompt already went unanswered.
  if (!patience) return std::unexpected(keychain_silent_text(keychain::KeychainOperation::Read, patience_));
  return within_patience(**store, keychain::KeychainOperation::Read, *patience, [&] { return (*store)->get(id); });
}

std::expected<void, std::string> KeychainAccess::store(const keychain::SecretId& id, const base::SecretString& text) {
  auto store = wait_for_store();
  if (!store) return std::unexpected(keychain_not_yet_text());
  if (!*store)
    return std::unexpected(keychain::failure_text(
        {keychain::KeychainOperation::Open, keychain::keychain_error(keychain::KeychainError::Kind::NoStore)}));
  const auto patience = patience_of(**store, keychain::KeychainOperation::Write, id);
  if (!patience) return std::unexpected(keychain_silent_text(keychain::KeychainOperation::Write, patience_));
  // A write that was given up may still have landed, so the entry is read back and compared with
  // `text`. With "new" written over "old", finding "new" counts as saved and finding "old" returns
  // the error. The look must not prompt, or it would ask again for the unlock that was just
  // dismissed.
  return change_within_patience(
      **store, keychain::KeychainOperation::Write, *patience, read_back_patience(patience_),
      [&] { return (*store)->store(id, text); }, [&] { return (*store)->get_without_prompt(id); }, &text);
}

std::expected<void, std::string> KeychainAccess::forget(const keychain::SecretId& id) {
  auto store = wait_for_store();
  if (!store) return std::unexpected(keychain_not_yet_text());
  if (!*store) return {};  // nothing can be kept, so nothing is left to delete
  const auto patience = patience_of(**store, keychain::KeychainOperation::Delete, id);
  if (!patience) return std::unexpected(keychain_silent_text(keychain::KeychainOperation::Delete, patience_));
  // The null in place of a text stands for a deletion: it counts as done when the entry is gone
  // afterwards.
  return change_within_patience(
      **store, keychain::KeychainOperation::Delete, *patience, read_back_patience(patience_),
      [&] { return (*store)->forget(id); }, [&] { return (*store)->get_without_prompt(id); }, nullptr);
}

bool KeychainAccess::available() const {
  std::lock_guard lock(mutex_);
  return settled_ && store_ != nullptr;
}

bool KeychainAccess::prepare_read() const {
  auto store = wait_for_store();
  if (!store || !*store) return false;
  // Not ready when given up: the answer false stands either way.
  const keychain::CallWatch watch(**store, patience_);
  return (*store)->prepare_read();
}

std::shared_ptr<KeychainAccess> open_secret_store(std::function<void()> on_missing, std::function<void()> on_settled) {
  // Done before start() creates the thread, so the set-up cannot run ahead of it.
  credential::install_keychain_texts();
  auto probe = []() -> std::shared_ptr<keychain::CredentialStore> {
    auto store = keychain::new_secret_service_store();
    // A store that is not available is turned into null, the one sign of a missing keychain that
    // settle() and the callers look for.
    return store->available() ? store : nullptr;
  };
  auto settled = [on_missing = std::move(on_missing), on_settled = std::move(on_settled)](bool found) {
    // This runs on the set-up thread, so both callbacks are posted to the UI thread, the notice of
    // a missing keychain first.
    if (!found && on_missing) ui::post_to_ui(on_missing);
    if (on_settled) ui::post_to_ui(on_settled);
  };
  return KeychainAccess::start(std::move(probe), std::move(settled));
}

}  // namespace korvane::workspace
